#include "core/routes/route_arguments.h"

#include "core/api/api_service.h"
#include "core/models/conversation_model.h"
#include "core/routes/app_routes.h"

#include <QHash>
#include <QJSValue>
#include <QVariantList>

using namespace Qt::StringLiterals;

namespace {
// Arguments pushed from QML arrive as script values: their plain form.
QVariant plain(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>()) return value.value<QJSValue>().toVariant();
    return value;
}

bool isMap(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<QVariantMap>();
}

// The arguments as a map; anything else reads as an empty map.
QVariantMap mapOf(const QVariant &arguments)
{
    const QVariant value = plain(arguments);
    return isMap(value) ? value.toMap() : QVariantMap{};
}

QString textOr(const QVariantMap &map, const QString &key, const QString &fallback = {})
{
    const QVariant value = map.value(key);
    return value.isValid() && !value.isNull() ? value.toString() : fallback;
}

// The key's value when it was given; absent otherwise.
void copyGiven(const QVariantMap &from, QVariantMap &to, const QString &key)
{
    const QVariant value = from.value(key);
    if (value.isValid() && !value.isNull()) to.insert(key, value);
}

double numberOr(const QVariantMap &map, const QString &key, double fallback)
{
    bool ok = false;
    const double number = map.value(key).toDouble(&ok);
    return ok ? number : fallback;
}
} // namespace

namespace RouteArguments {

Adapter adapterFor(const QString &routeName)
{
    static const QHash<QString, Adapter> adapters{
        {AppRoutes::login(), auth},
        {AppRoutes::registerAccount(), auth},
        {AppRoutes::chat(), chat},
        {AppRoutes::chatSingleDetail(), requiredModel},
        {AppRoutes::chatGroupDetail(), requiredModel},
        {AppRoutes::contactDetail(), requiredModel},
        {AppRoutes::sendFriendRequest(), requiredModel},
        {AppRoutes::contactSettings(), requiredModel},
        {AppRoutes::groupManage(), requiredModel},
        {AppRoutes::groupAdminManage(), requiredModel},
        {AppRoutes::userSelection(), userSelection},
        {AppRoutes::contactSelection(), contactSelection},
        {AppRoutes::avatarPreview(), avatarPreview},
        {AppRoutes::editText(), editText},
        {AppRoutes::editGender(), editGender},
        {AppRoutes::forwardSelection(), forwardSelection},
        {AppRoutes::chatRecordDetail(), chatRecordDetail},
        {AppRoutes::report(), report},
        {AppRoutes::qrCodeDisplay(), qrCodeDisplay},
        {AppRoutes::noteEditor(), noteId},
        {AppRoutes::notePreview(), noteId},
        {AppRoutes::locationPreview(), locationPreview},
        {AppRoutes::bookmarkFolder(), bookmarkFolder},
        {AppRoutes::crmCustomerDetail(), crmCustomerDetail},
        {AppRoutes::crmCustomerEdit(), crmCustomerEdit},
        {AppRoutes::crmCompany(), crmCompany},
        {AppRoutes::crmVisitCheckin(), crmVisitCheckin},
        {AppRoutes::crmVisitList(), crmVisitList},
    };
    return adapters.value(routeName);
}

QVariantMap auth(const QVariant &arguments)
{
    const QVariantMap given = mapOf(arguments);
    QVariantMap adapted;
    copyGiven(given, adapted, u"errorMessage"_s);
    copyGiven(given, adapted, u"prefillAccount"_s);
    return adapted;
}

QVariantMap chat(const QVariant &arguments)
{
    const QVariant value = plain(arguments);
    QVariantMap adapted{{u"droppedFiles"_s, QStringList{}}};
    if (value.metaType() == QMetaType::fromType<ConversationModel>()) {
        adapted.insert(u"conversation"_s, value);
    } else if (isMap(value)) {
        const QVariantMap given = value.toMap();
        copyGiven(given, adapted, u"conversation"_s);
        if (given.contains(u"droppedFiles"_s))
            adapted.insert(u"droppedFiles"_s, given.value(u"droppedFiles"_s).toStringList());
    }
    return adapted;
}

QVariantMap requiredModel(const QVariant &arguments)
{
    const QVariant value = plain(arguments);
    if (!value.isValid() || value.isNull()) return {};
    return {{u"model"_s, value}};
}

QVariantMap userSelection(const QVariant &arguments)
{
    const QVariantMap given = mapOf(arguments);
    QVariantMap adapted{{u"users"_s, given.value(u"users"_s).toList()}};
    copyGiven(given, adapted, u"onUsersSelected"_s);
    return adapted;
}

QVariantMap contactSelection(const QVariant &arguments)
{
    return {{u"multiSelect"_s, mapOf(arguments).value(u"multiSelect"_s).toBool()}};
}

QVariantMap avatarPreview(const QVariant &arguments)
{
    const QVariantMap given = mapOf(arguments);
    QVariantMap adapted{
        {u"avatarUrl"_s, ApiService::instance().parseFileURL(textOr(given, u"avatarUrl"_s))},
        {u"userId"_s, textOr(given, u"userId"_s)},
    };
    copyGiven(given, adapted, u"onAvatarSelected"_s);
    return adapted;
}

QVariantMap editText(const QVariant &arguments)
{
    const QVariantMap given = mapOf(arguments);
    QVariantMap adapted{
        {u"title"_s, textOr(given, u"title"_s)},
        {u"initialValue"_s, textOr(given, u"initialValue"_s)},
        {u"hintText"_s, textOr(given, u"hintText"_s)},
        {u"maxLength"_s, given.contains(u"maxLength"_s) ? given.value(u"maxLength"_s).toInt() : 50},
        {u"maxLines"_s, given.contains(u"maxLines"_s) ? given.value(u"maxLines"_s).toInt() : 1},
    };
    copyGiven(given, adapted, u"onValueSaved"_s);
    return adapted;
}

QVariantMap editGender(const QVariant &arguments)
{
    const QVariantMap given = mapOf(arguments);
    QVariantMap adapted;
    if (given.contains(u"initialValue"_s)) adapted.insert(u"initialValue"_s, given.value(u"initialValue"_s).toInt());
    copyGiven(given, adapted, u"onValueSaved"_s);
    return adapted;
}

QVariantMap forwardSelection(const QVariant &arguments)
{
    const QVariantMap given = mapOf(arguments);
    for (const QString &key : {u"message"_s, u"cloudFile"_s, u"note"_s, u"messages"_s}) {
        const QVariant value = given.value(key);
        if (value.isValid() && !value.isNull()) return {{key, value}};
    }
    const QVariant merged = given.value(u"mergeForwardMessages"_s);
    if (!merged.isValid() || merged.isNull()) return {};
    return {{u"mergeForwardMessages"_s, merged},
            {u"mergeForwardTitle"_s, textOr(given, u"mergeForwardTitle"_s, u"聊天记录"_s)}};
}

QVariantMap chatRecordDetail(const QVariant &arguments)
{
    const QVariantMap content = mapOf(arguments);
    return {{u"content"_s, content}, {u"title"_s, textOr(content, u"title"_s, u"聊天记录"_s)}};
}

QVariantMap report(const QVariant &arguments)
{
    const QVariantMap given = mapOf(arguments);
    QVariantMap adapted{
        {u"targetType"_s, textOr(given, u"targetType"_s, u"user"_s)},
        {u"targetId"_s, textOr(given, u"targetId"_s)},
    };
    copyGiven(given, adapted, u"conversationId"_s);
    copyGiven(given, adapted, u"targetName"_s);
    copyGiven(given, adapted, u"messageContent"_s);
    return adapted;
}

QVariantMap qrCodeDisplay(const QVariant &arguments)
{
    const QVariantMap given = mapOf(arguments);
    QVariantMap adapted{
        {u"title"_s, textOr(given, u"title"_s)},
        {u"qrData"_s, textOr(given, u"qrData"_s)},
        {u"name"_s, textOr(given, u"name"_s)},
        {u"subtitle"_s, textOr(given, u"subtitle"_s)},
        {u"isShowId"_s, given.value(u"isShowId"_s).toBool()},
    };
    // "id" names the card's subject; the page calls it cardId ("id" is taken in QML).
    if (const QVariant id = given.value(u"id"_s); id.isValid() && !id.isNull()) adapted.insert(u"cardId"_s, id);
    copyGiven(given, adapted, u"avatar"_s);
    return adapted;
}

QVariantMap noteId(const QVariant &arguments)
{
    const QVariant value = plain(arguments);
    if (value.metaType() != QMetaType::fromType<QString>()) return {};
    return {{u"noteId"_s, value}};
}

QVariantMap locationPreview(const QVariant &arguments)
{
    return {{u"content"_s, mapOf(arguments)}};
}

QVariantMap bookmarkFolder(const QVariant &arguments)
{
    const QVariantMap given = mapOf(arguments);
    return {
        {u"folderId"_s, textOr(given, u"folderId"_s)},
        {u"title"_s, textOr(given, u"title"_s)},
        {u"ancestors"_s, given.value(u"ancestors"_s).toList()},
    };
}

QVariantMap crmCustomerDetail(const QVariant &arguments)
{
    return {{u"customerId"_s, textOr(mapOf(arguments), u"customerId"_s)}};
}

QVariantMap crmCustomerEdit(const QVariant &arguments)
{
    QVariantMap adapted;
    copyGiven(mapOf(arguments), adapted, u"customerId"_s);
    return adapted;
}

QVariantMap crmCompany(const QVariant &arguments)
{
    const QVariantMap given = mapOf(arguments);
    QVariantMap adapted;
    for (const QString &key : {u"customerId"_s, u"creditCode"_s, u"customerName"_s})
        copyGiven(given, adapted, key);
    return adapted;
}

QVariantMap crmVisitCheckin(const QVariant &arguments)
{
    const QVariantMap given = mapOf(arguments);
    return {
        {u"customerId"_s, textOr(given, u"customerId"_s)},
        {u"customerName"_s, textOr(given, u"customerName"_s)},
        {u"customerLng"_s, numberOr(given, u"customerLng"_s, 0.0)},
        {u"customerLat"_s, numberOr(given, u"customerLat"_s, 0.0)},
    };
}

QVariantMap crmVisitList(const QVariant &arguments)
{
    const QVariantMap given = mapOf(arguments);
    return {
        {u"customerId"_s, textOr(given, u"customerId"_s)},
        {u"customerName"_s, textOr(given, u"customerName"_s)},
    };
}

} // namespace RouteArguments
