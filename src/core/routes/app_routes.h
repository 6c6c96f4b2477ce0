/*
 * Declares the route names and the static functions that turn a name into a page or a route. Each
 * name line adds a constant property for QML and a static getter for C++, both giving the same
 * path, so callers on either side need no literal. The getters also serve as the keys of the table
 * behind routes(). Adding a page therefore takes two steps: a name line here and a row with its
 * builder in the source file. With the first step alone the name compiles and can be pushed, but
 * it shows EmptyView.
 */
#pragma once

#include "core/routes/page_route.h"
#include "core/routes/route_page.h"
#include "core/routes/route_settings.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <functional>

// A declaration is enough because this header uses the engine only as a pointer parameter. The
// source file includes the full class, which it needs for the ownership call in the constructor.
class QJSEngine;
// Stays a bare declaration in the source file too: create() receives the pointer but does not use
// it.
class QQmlEngine;

// One route name: AppRoutes::chat() in C++, AppRoutes.chat in QML.
#define BREVANT_ROUTE_NAME(getter, path)                                                                               \
    Q_PROPERTY(QString getter READ getter CONSTANT)                                                                    \
public:                                                                                                                \
    static QString getter()                                                                                            \
    {                                                                                                                  \
        return QStringLiteral(path);                                                                                   \
    }

// The one table from route names to pages, shared by both navigators, and
// the two route generators over it: the root navigator's, with the standard
// page transition, and the detail panel's, without any.
//
// A name that is not in the table (including "/") is not an error: its
// route shows EmptyView.
class AppRoutes : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    BREVANT_ROUTE_NAME(splash, "/splash")
    BREVANT_ROUTE_NAME(privacyConsent, "/privacy-consent")
    BREVANT_ROUTE_NAME(login, "/login")
    BREVANT_ROUTE_NAME(registerAccount, "/register")
    BREVANT_ROUTE_NAME(forgotPassword, "/forgot-password")
    BREVANT_ROUTE_NAME(changePassword, "/change-password")
    BREVANT_ROUTE_NAME(home, "/home")
    BREVANT_ROUTE_NAME(chat, "/chat")
    BREVANT_ROUTE_NAME(chatSingleDetail, "/chat-single-detail")
    BREVANT_ROUTE_NAME(chatGroupDetail, "/chat-group-detail")
    BREVANT_ROUTE_NAME(contacts, "/contacts")
    BREVANT_ROUTE_NAME(newFriends, "/new-friends")
    BREVANT_ROUTE_NAME(addFriend, "/add-friend")
    BREVANT_ROUTE_NAME(scan, "/scan")
    BREVANT_ROUTE_NAME(qrCode, "/qr-code")
    BREVANT_ROUTE_NAME(profile, "/profile")
    BREVANT_ROUTE_NAME(settings, "/settings")
    BREVANT_ROUTE_NAME(editProfile, "/edit-profile")
    BREVANT_ROUTE_NAME(tagManagement, "/tag-management")
    BREVANT_ROUTE_NAME(themeSettings, "/theme-settings")
    BREVANT_ROUTE_NAME(bindPhone, "/bind-phone")
    BREVANT_ROUTE_NAME(bindEmail, "/bind-email")
    BREVANT_ROUTE_NAME(deviceManagement, "/device-management")
    BREVANT_ROUTE_NAME(privacySettings, "/privacy-settings")
    BREVANT_ROUTE_NAME(blacklist, "/blacklist")
    BREVANT_ROUTE_NAME(languageSettings, "/language-settings")
    BREVANT_ROUTE_NAME(storageManagement, "/storage-management")
    BREVANT_ROUTE_NAME(termsOfService, "/terms-of-service")
    BREVANT_ROUTE_NAME(privacyPolicy, "/privacy-policy")
    BREVANT_ROUTE_NAME(disclaimer, "/disclaimer")
    BREVANT_ROUTE_NAME(aboutUs, "/about-us")
    BREVANT_ROUTE_NAME(contactUs, "/contact-us")
    BREVANT_ROUTE_NAME(feedback, "/feedback")
    BREVANT_ROUTE_NAME(versionInfo, "/version-info")
    BREVANT_ROUTE_NAME(switchAccount, "/switch-account")
    BREVANT_ROUTE_NAME(globalSearch, "/global-search")
    BREVANT_ROUTE_NAME(groupList, "/group-list")
    BREVANT_ROUTE_NAME(tagList, "/tag-list")
    BREVANT_ROUTE_NAME(serverConfig, "/server-config")
    BREVANT_ROUTE_NAME(contactDetail, "/contact-detail")
    BREVANT_ROUTE_NAME(userSelection, "/user-selection")
    BREVANT_ROUTE_NAME(avatarPreview, "/avatar-preview")
    BREVANT_ROUTE_NAME(editText, "/edit-text")
    BREVANT_ROUTE_NAME(editGender, "/edit-gender")
    BREVANT_ROUTE_NAME(forwardSelection, "/forward-selection")
    BREVANT_ROUTE_NAME(chatRecordDetail, "/chat-record-detail")
    BREVANT_ROUTE_NAME(sendFriendRequest, "/send-friend-request")
    BREVANT_ROUTE_NAME(contactSettings, "/contact-settings")
    BREVANT_ROUTE_NAME(report, "/report")
    BREVANT_ROUTE_NAME(contactSelection, "/contact-selection")
    BREVANT_ROUTE_NAME(groupManage, "/group-manage")
    BREVANT_ROUTE_NAME(groupAdminManage, "/group-admin-manage")
    BREVANT_ROUTE_NAME(qrCodeDisplay, "/qr-code-display")
    BREVANT_ROUTE_NAME(qrScan, "/qr-scan")
    BREVANT_ROUTE_NAME(empty, "/empty")
    BREVANT_ROUTE_NAME(orgChart, "/org-chart")
    BREVANT_ROUTE_NAME(notes, "/notes")
    BREVANT_ROUTE_NAME(noteEditor, "/note-editor")
    BREVANT_ROUTE_NAME(notePreview, "/note-preview")
    BREVANT_ROUTE_NAME(locationPicker, "/location-picker")
    BREVANT_ROUTE_NAME(locationPreview, "/location-preview")
    BREVANT_ROUTE_NAME(cloudDrive, "/cloud-drive")
    BREVANT_ROUTE_NAME(transferManager, "/transfer-manager")
    BREVANT_ROUTE_NAME(recycleBin, "/recycle-bin")
    BREVANT_ROUTE_NAME(sharedFolders, "/shared-folders")
    BREVANT_ROUTE_NAME(folder, "/folder")
    BREVANT_ROUTE_NAME(bookmark, "/bookmark")
    BREVANT_ROUTE_NAME(bookmarkFolder, "/bookmark-folder")
    BREVANT_ROUTE_NAME(crm, "/crm")
    BREVANT_ROUTE_NAME(crmCustomerDetail, "/crm-customer-detail")
    BREVANT_ROUTE_NAME(crmCustomerEdit, "/crm-customer-edit")
    BREVANT_ROUTE_NAME(crmCompany, "/crm-company")
    BREVANT_ROUTE_NAME(crmNearby, "/crm-nearby")
    BREVANT_ROUTE_NAME(crmVisitCheckin, "/crm-visit-checkin")
    BREVANT_ROUTE_NAME(crmVisitList, "/crm-visit-list")
    BREVANT_ROUTE_NAME(crmDraft, "/crm-draft")
    BREVANT_ROUTE_NAME(crmLeadWorkbench, "/crm-lead-workbench")
    BREVANT_ROUTE_NAME(crmOceanPool, "/crm-ocean-pool")
    BREVANT_ROUTE_NAME(crmBoard, "/crm-board")
    BREVANT_ROUTE_NAME(crmDashboard, "/crm-dashboard")

public:
    // Builds a route's page from its settings (its arguments included).
    using PageBuilder = std::function<RoutePage(const RouteSettings &settings)>;

    // The functions that look up and build pages are static, so C++ code needs this object only
    // where a real QObject is called for, as when it is handed to QML. Calling them does not
    // create it.
    static AppRoutes &instance();
    // QML finds this factory by its exact name and signature when it first needs the singleton, so
    // neither can change freely. It returns the object that instance() returns, which the engine
    // must not delete; the constructor sees to that.
    static AppRoutes *create(QQmlEngine *, QJSEngine *);

    // The table, built on first use and never changed afterwards.
    static const QHash<QString, PageBuilder> &routes();

    // The page of a route: the table's builder for its name, else EmptyView.
    static RoutePage buildPage(const RouteSettings &settings);

    // A route with the standard page transition.
    static PageRoute generateRoute(const RouteSettings &settings);
    // The same route, shown and removed at once.
    static PageRoute generateRouteWithoutAnimation(const RouteSettings &settings);

    // Public because the builders in the source file are free functions, not members. It is used
    // both for the "/empty" route and for names the table lacks, so a change of path here covers
    // both cases.
    static QUrl emptyViewUrl();
    // The page shared by the routes whose own page is not written yet. They differ only in the
    // properties their builder sets, not in this URL.
    static QUrl placeholderPageUrl();

private:
    // Private so that instance() is the only place that makes the object. It matters to QML as
    // well: for a singleton type with a public default constructor, the engine would construct an
    // object of its own and pass over create(), leaving C++ and QML with different instances.
    AppRoutes();
};

#undef BREVANT_ROUTE_NAME
