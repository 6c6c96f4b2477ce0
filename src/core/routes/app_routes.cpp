/*
 * Turns a route name and its arguments into the QML page to show. Small factories in the unnamed
 * namespace each return a builder, and buildTable() ties one to each listed name; the factories
 * differ mainly in how the route's arguments reach the page. A navigator gets a PageRoute from one
 * of the two generators, and the route carries buildPage(), which finds the builder by name and
 * runs it only when the page is needed. The table is built once and then only read, so builders
 * must own whatever they capture.
 */
#include "core/routes/app_routes.h"

#include "core/routes/route_arguments.h"

#include <QJSEngine>

using namespace Qt::StringLiterals;

namespace {

// Pages that are not written yet show their route and page name on a plain
// page, so every name of the table already opens something recognisable.
// They hold the route's arguments as their page will take them.
AppRoutes::PageBuilder placeholder(const QString &pageName)
{
    // The name is captured by value because the builder lives in the static table, long after the
    // string passed in is gone.
    return [pageName](const RouteSettings &settings) {
        // The adapter is looked up by the route's name at each build, so one factory serves many
        // routes. A route without an adapter gets an empty map, and its pushed arguments do not
        // reach the page.
        const RouteArguments::Adapter adapt = RouteArguments::adapterFor(settings.name);
        return RoutePage{QVariant(AppRoutes::placeholderPageUrl()),
                         QVariantMap{{u"routeName"_s, settings.name},
                                     {u"pageName"_s, pageName},
                                     {u"arguments"_s, adapt ? adapt(settings.arguments) : QVariantMap{}}}};
    };
}

// A page written in QML under the module's `qmlPath`, built without arguments.
AppRoutes::PageBuilder qmlPage(const QString &qmlPath, const QVariantMap &properties = {})
{
    // The URL is formed once, when the table is built: "app/HomePage.qml" becomes
    // "qrc:/Brevant/app/HomePage.qml". The route's settings are ignored, so arguments pushed to
    // such a route are dropped, and each page built starts with the same properties.
    return [url = QUrl(u"qrc:/Brevant/"_s + qmlPath), properties](const RouteSettings &) {
        return RoutePage{QVariant(url), properties};
    };
}

// A page written in QML that reads its route's arguments: it gets them, as
// they were pushed, in its `routeArguments` property.
AppRoutes::PageBuilder qmlPageWithArguments(const QString &qmlPath)
{
    // No adapter is involved, so the page itself has to cope with missing or unexpected arguments.
    // The route's name is not passed on either: "/login" and "/register" look the same to their
    // shared page unless the arguments differ.
    return [url = QUrl(u"qrc:/Brevant/"_s + qmlPath)](const RouteSettings &settings) {
        return RoutePage{QVariant(url), QVariantMap{{u"routeArguments"_s, settings.arguments}}};
    };
}

// A page written in QML whose builder hands it its route's arguments as
// properties, in the form the route's adapter gives them.
AppRoutes::PageBuilder qmlPageWithAdaptedArguments(const QString &qmlPath)
{
    // The adapter's map is the property map itself, so each key has to be a property that the page
    // declares. Renaming a property in such a page means changing the adapter's key too.
    return [url = QUrl(u"qrc:/Brevant/"_s + qmlPath)](const RouteSettings &settings) {
        const RouteArguments::Adapter adapt = RouteArguments::adapterFor(settings.name);
        return RoutePage{QVariant(url), adapt ? adapt(settings.arguments) : QVariantMap{}};
    };
}

// A page written in QML that holds its route's arguments, in the form the
// route's adapter gives them, in its `arguments` property, as a placeholder
// page does: for pages whose arguments cannot all be QML property names.
AppRoutes::PageBuilder qmlPageWithArgumentMap(const QString &qmlPath)
{
    // The adapter's map sits one level deeper here, as the value of a single property, so its keys
    // are free of QML naming rules and the page reads them from the map.
    return [url = QUrl(u"qrc:/Brevant/"_s + qmlPath)](const RouteSettings &settings) {
        const RouteArguments::Adapter adapt = RouteArguments::adapterFor(settings.name);
        return RoutePage{QVariant(url),
                         QVariantMap{{u"arguments"_s, adapt ? adapt(settings.arguments) : QVariantMap{}}}};
    };
}

// Several routes share one page file and differ only in these two fixed properties, so a further
// text needs only a table row and its document.
AppRoutes::PageBuilder markdownPage(const QString &title, const QString &document)
{
    // Only the page's own path gets the module prefix; the document path is handed over exactly as
    // written, and resolving it is left to the page.
    return qmlPage(u"features/profile/MarkdownPage.qml"_s, {{u"title"_s, title}, {u"document"_s, document}});
}

// Has the signature of a PageBuilder, so it can stand in the table for "/empty" and also be called
// directly by buildPage() for names that are not there.
RoutePage emptyView(const RouteSettings &)
{
    return RoutePage{QVariant(AppRoutes::emptyViewUrl()), {}};
}

// Keys come from the AppRoutes getters rather than from repeated literals, so a changed path stays
// in step with its row. Nothing checks that each getter has a row: a name declared in the header
// but not listed here opens EmptyView.
QHash<QString, AppRoutes::PageBuilder> buildTable()
{
    // "/login" and "/register" open the same page in the same initial mode.
    const auto authPage = qmlPageWithArguments(u"features/auth/AuthPage.qml"_s);

    // Each row picks the factory that matches how its page takes arguments. Replacing a
    // placeholder therefore means choosing among the factories above, not just changing a file
    // name. With qmlPage(), for example, a page would open but lose what was pushed to it.
    return {
        {AppRoutes::splash(), qmlPage(u"features/auth/SplashPage.qml"_s)},
        {AppRoutes::privacyConsent(), qmlPage(u"features/auth/PrivacyConsentPage.qml"_s)},
        {AppRoutes::login(), authPage},
        {AppRoutes::registerAccount(), authPage},
        {AppRoutes::forgotPassword(), qmlPage(u"features/auth/ForgotPasswordPage.qml"_s)},
        {AppRoutes::changePassword(), qmlPage(u"features/auth/ChangePasswordPage.qml"_s)},
        {AppRoutes::home(), qmlPage(u"app/HomePage.qml"_s)},
        {AppRoutes::chat(), qmlPageWithAdaptedArguments(u"features/chat/ChatPage.qml"_s)},
        {AppRoutes::chatSingleDetail(), qmlPageWithAdaptedArguments(u"features/chat/ChatSingleDetailPage.qml"_s)},
        {AppRoutes::chatGroupDetail(), qmlPageWithAdaptedArguments(u"features/chat/ChatGroupDetailPage.qml"_s)},
        {AppRoutes::contacts(), qmlPage(u"features/contacts/ContactListPage.qml"_s)},
        {AppRoutes::newFriends(), qmlPage(u"features/contacts/NewFriendsPage.qml"_s)},
        {AppRoutes::addFriend(), qmlPage(u"features/contacts/AddFriendPage.qml"_s)},
        {AppRoutes::scan(), qmlPage(u"features/contacts/ScanPage.qml"_s)},
        {AppRoutes::qrCode(), qmlPage(u"features/contacts/QRCodePage.qml"_s)},
        {AppRoutes::profile(), qmlPage(u"features/profile/ProfilePage.qml"_s)},
        {AppRoutes::settings(), placeholder(u"SettingsPage"_s)},
        {AppRoutes::editProfile(), placeholder(u"EditProfilePage"_s)},
        {AppRoutes::tagManagement(), qmlPage(u"features/contacts/TagManagementPage.qml"_s)},
        {AppRoutes::themeSettings(), placeholder(u"ThemeSettingsPage"_s)},
        {AppRoutes::bindPhone(), placeholder(u"BindPhonePage"_s)},
        {AppRoutes::bindEmail(), placeholder(u"BindEmailPage"_s)},
        {AppRoutes::deviceManagement(), placeholder(u"DeviceManagementPage"_s)},
        {AppRoutes::privacySettings(), placeholder(u"PrivacySettingsPage"_s)},
        {AppRoutes::blacklist(), placeholder(u"BlacklistPage"_s)},
        {AppRoutes::languageSettings(), placeholder(u"LanguageSettingsPage"_s)},
        {AppRoutes::storageManagement(), placeholder(u"StorageManagementPage"_s)},
        {AppRoutes::termsOfService(), markdownPage(u"用户协议"_s, u"assets/md/terms_of_service.md"_s)},
        {AppRoutes::privacyPolicy(), markdownPage(u"隐私政策"_s, u"assets/md/privacy_policy.md"_s)},
        {AppRoutes::disclaimer(), markdownPage(u"免责声明"_s, u"assets/md/disclaimer.md"_s)},
        {AppRoutes::aboutUs(), markdownPage(u"关于我们"_s, u"assets/md/about_us.md"_s)},
        {AppRoutes::contactUs(), placeholder(u"ContactUsPage"_s)},
        {AppRoutes::feedback(), placeholder(u"FeedbackPage"_s)},
        {AppRoutes::versionInfo(), placeholder(u"VersionInfoPage"_s)},
        {AppRoutes::switchAccount(), placeholder(u"SwitchAccountPage"_s)},
        {AppRoutes::globalSearch(), placeholder(u"GlobalSearchPage"_s)},
        {AppRoutes::groupList(), qmlPage(u"features/contacts/GroupListPage.qml"_s)},
        {AppRoutes::tagList(), qmlPage(u"features/contacts/TagListPage.qml"_s)},
        {AppRoutes::serverConfig(), qmlPage(u"features/profile/ServerConfigPage.qml"_s)},
        {AppRoutes::contactDetail(), qmlPageWithAdaptedArguments(u"features/contacts/ContactDetailPage.qml"_s)},
        {AppRoutes::userSelection(), qmlPageWithArgumentMap(u"features/chat/UserSelectionPage.qml"_s)},
        {AppRoutes::avatarPreview(), qmlPageWithArgumentMap(u"features/profile/AvatarPreviewPage.qml"_s)},
        {AppRoutes::editText(), qmlPageWithArgumentMap(u"features/profile/EditTextPage.qml"_s)},
        {AppRoutes::editGender(), placeholder(u"EditGenderPage"_s)},
        {AppRoutes::forwardSelection(), qmlPageWithAdaptedArguments(u"features/chat/ForwardSelectionPage.qml"_s)},
        {AppRoutes::chatRecordDetail(), qmlPageWithAdaptedArguments(u"features/chat/ChatRecordDetailPage.qml"_s)},
        {AppRoutes::sendFriendRequest(), qmlPageWithAdaptedArguments(u"features/contacts/SendFriendRequestPage.qml"_s)},
        {AppRoutes::contactSettings(), qmlPageWithAdaptedArguments(u"features/contacts/ContactSettingsPage.qml"_s)},
        {AppRoutes::report(), qmlPageWithAdaptedArguments(u"features/chat/ReportPage.qml"_s)},
        {AppRoutes::contactSelection(), qmlPageWithAdaptedArguments(u"features/contacts/ContactSelectionPage.qml"_s)},
        {AppRoutes::groupManage(), qmlPageWithAdaptedArguments(u"features/chat/ChatGroupManagePage.qml"_s)},
        {AppRoutes::groupAdminManage(), qmlPageWithAdaptedArguments(u"features/chat/ChatGroupAdminManagePage.qml"_s)},
        {AppRoutes::qrCodeDisplay(), qmlPageWithAdaptedArguments(u"shared/pages/QRCodeDisplayPage.qml"_s)},
        {AppRoutes::qrScan(), qmlPage(u"shared/pages/QRScanPage.qml"_s)},
        {AppRoutes::empty(), emptyView},
        {AppRoutes::orgChart(), placeholder(u"OrgChartPage"_s)},
        {AppRoutes::notes(), placeholder(u"NotesPage"_s)},
        {AppRoutes::noteEditor(), placeholder(u"NoteEditorPage"_s)},
        {AppRoutes::notePreview(), placeholder(u"NotePreviewPage"_s)},
        {AppRoutes::locationPicker(), qmlPage(u"geo/location_picker/LocationPickerPage.qml"_s)},
        {AppRoutes::locationPreview(), placeholder(u"LocationPreviewPage"_s)},
        {AppRoutes::cloudDrive(), qmlPage(u"features/cloud_drive/CloudDrivePage.qml"_s)},
        {AppRoutes::transferManager(), qmlPage(u"features/cloud_drive/TransferManagerPage.qml"_s)},
        {AppRoutes::recycleBin(), qmlPage(u"features/cloud_drive/RecycleBinPage.qml"_s)},
        {AppRoutes::sharedFolders(), qmlPage(u"features/cloud_drive/SharedFoldersPage.qml"_s)},
        {AppRoutes::folder(), qmlPageWithArguments(u"features/cloud_drive/FolderPage.qml"_s)},
        {AppRoutes::bookmark(), placeholder(u"BookmarkPage"_s)},
        {AppRoutes::bookmarkFolder(), placeholder(u"BookmarkFolderPage"_s)},
        {AppRoutes::crm(), placeholder(u"CrmPage"_s)},
        {AppRoutes::crmCustomerDetail(), placeholder(u"CustomerDetailPage"_s)},
        {AppRoutes::crmCustomerEdit(), placeholder(u"CustomerEditPage"_s)},
        {AppRoutes::crmCompany(), placeholder(u"CompanyQueryPage"_s)},
        {AppRoutes::crmNearby(), placeholder(u"NearbyCustomersPage"_s)},
        {AppRoutes::crmVisitCheckin(), placeholder(u"VisitCheckinPage"_s)},
        {AppRoutes::crmVisitList(), placeholder(u"VisitListPage"_s)},
        {AppRoutes::crmDraft(), placeholder(u"CrmDraftPage"_s)},
        {AppRoutes::crmLeadWorkbench(), placeholder(u"LeadWorkbenchPage"_s)},
        {AppRoutes::crmOceanPool(), placeholder(u"OceanPoolPage"_s)},
        {AppRoutes::crmBoard(), placeholder(u"OpportunityBoardPage"_s)},
        {AppRoutes::crmDashboard(), placeholder(u"CrmDashboardPage"_s)},
    };
}

} // namespace

AppRoutes::AppRoutes()
{
    // Done in the constructor so that it holds before the object can reach any engine, whichever
    // of instance() and create() is called first. The object is a static, and an engine must not
    // delete it.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

AppRoutes &AppRoutes::instance()
{
    // Created on the first call, and C++ guarantees that this happens once even when threads race
    // for it.
    static AppRoutes routes;
    return routes;
}

// Ignores the engine it is called for, so each engine that asks gets the same object and C++ and
// QML share one instance.
AppRoutes *AppRoutes::create(QQmlEngine *, QJSEngine *)
{
    return &instance();
}

const QHash<QString, AppRoutes::PageBuilder> &AppRoutes::routes()
{
    // Filled on the first call rather than at program start, so it does not depend on the
    // initialisation order of other files. The returned reference stays valid until static
    // destruction.
    static const QHash<QString, PageBuilder> table = buildTable();
    return table;
}

// Matching is by the exact string: "/chat" finds its builder, while "/chat/" or "/Chat" falls
// through to EmptyView.
RoutePage AppRoutes::buildPage(const RouteSettings &settings)
{
    const auto &table = routes();
    const auto builder = table.constFind(settings.name);
    // The lookup uses an iterator because reading a missing key by value would give an empty
    // std::function, and calling that throws.
    if (builder == table.constEnd()) return emptyView(settings);
    return (*builder)(settings);
}

PageRoute AppRoutes::generateRoute(const RouteSettings &settings)
{
    // The name is looked up when the navigator builds the page, not here.
    return PageRoute{settings, true, &AppRoutes::buildPage};
}

// Differs from generateRoute() only in the second field, so the same name and arguments lead to
// the same page in both navigators.
PageRoute AppRoutes::generateRouteWithoutAnimation(const RouteSettings &settings)
{
    return PageRoute{settings, false, &AppRoutes::buildPage};
}

QUrl AppRoutes::emptyViewUrl()
{
    return QUrl(u"qrc:/Brevant/shared/widgets/EmptyView.qml"_s);
}

// The placeholder builder passes this page routeName, pageName and arguments, so the QML file has
// to keep those three properties.
QUrl AppRoutes::placeholderPageUrl()
{
    return QUrl(u"qrc:/Brevant/shared/widgets/PlaceholderPage.qml"_s);
}
