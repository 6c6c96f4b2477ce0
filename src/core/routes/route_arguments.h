#pragma once

#include <QVariant>
#include <QVariantMap>

#include <functional>

// How each page of the route table takes its route's arguments: one adapter
// per route that has any, from what was pushed (anything, or nothing) to the
// page's properties, with the defaults filled in. Keys a page treats as
// optional stay absent (an invalid QVariant) when not given; numbers a page
// reads as coordinates become doubles. Pages of routes without an adapter
// take no arguments.
namespace RouteArguments {
using Adapter = std::function<QVariantMap(const QVariant &arguments)>;

// The adapter of `routeName`; empty for a route whose page takes no arguments.
Adapter adapterFor(const QString &routeName);

// "/login", "/register": {"errorMessage", "prefillAccount"}, each absent when not given.
QVariantMap auth(const QVariant &arguments);
// "/chat": {"conversation", "droppedFiles" (list of paths, default empty)} from a
// conversation or a map holding one.
QVariantMap chat(const QVariant &arguments);
// Routes whose page needs one record (conversation or contact): {"model"}, absent when none was given.
QVariantMap requiredModel(const QVariant &arguments);
// "/user-selection": {"users" (default empty), "onUsersSelected" (absent: nothing is called)}.
QVariantMap userSelection(const QVariant &arguments);
// "/contact-selection": {"multiSelect" (false)}.
QVariantMap contactSelection(const QVariant &arguments);
// "/avatar-preview": {"avatarUrl" as a server file address, "userId", "onAvatarSelected"}.
QVariantMap avatarPreview(const QVariant &arguments);
// "/edit-text": {"title", "initialValue", "hintText", "maxLength" (50), "maxLines" (1), "onValueSaved"}.
QVariantMap editText(const QVariant &arguments);
// "/edit-gender": {"initialValue" (integer, absent when not given), "onValueSaved"}.
QVariantMap editGender(const QVariant &arguments);
// "/forward-selection": the first of "message", "cloudFile", "note", "messages",
// "mergeForwardMessages" (with "mergeForwardTitle", default "聊天记录") that is
// given, under its own key; {} when none is.
QVariantMap forwardSelection(const QVariant &arguments);
// "/chat-record-detail": {"content" (the record's map; anything but a map is an
// empty map), "title" (its "title", default "聊天记录")}.
QVariantMap chatRecordDetail(const QVariant &arguments);
// "/report": {"targetType" ("user"), "targetId" (""), "conversationId",
// "targetName", "messageContent"}; anything but a map gives the defaults.
QVariantMap report(const QVariant &arguments);
// "/qr-code-display": {"title", "qrData", "name", "subtitle", "isShowId", "cardId" (the map's "id"), "avatar"}.
QVariantMap qrCodeDisplay(const QVariant &arguments);
// "/note-editor", "/note-preview": {"noteId"} when a text was given.
QVariantMap noteId(const QVariant &arguments);
// "/location-preview": {"content"}: the location message's map, empty without one.
QVariantMap locationPreview(const QVariant &arguments);
// "/bookmark-folder": {"folderId" (""), "title" (""), "ancestors" (empty)}.
QVariantMap bookmarkFolder(const QVariant &arguments);
// "/crm-customer-detail": {"customerId" ("")}.
QVariantMap crmCustomerDetail(const QVariant &arguments);
// "/crm-customer-edit": {"customerId"}, absent for a new customer.
QVariantMap crmCustomerEdit(const QVariant &arguments);
// "/crm-company": {"customerId", "creditCode", "customerName"}, each absent when not given.
QVariantMap crmCompany(const QVariant &arguments);
// "/crm-visit-checkin": {"customerId" (""), "customerName" (""), "customerLng" (0.0), "customerLat" (0.0)}.
QVariantMap crmVisitCheckin(const QVariant &arguments);
// "/crm-visit-list": {"customerId" (""), "customerName" ("")}.
QVariantMap crmVisitList(const QVariant &arguments);
} // namespace RouteArguments
