/*
 * Checks the table that maps route names such as "/chat" to QML pages, and what each page is
 * given. The path under test starts with a RouteSettings, a name with its arguments, which
 * AppRoutes::buildPage turns into a source URL and a map of properties. Several tests go on to
 * load that URL in a QQmlEngine and make the page, so a broken QML file fails here as well as a
 * wrong table entry. The argument tests stop at the properties and compare them by value and by
 * type. Tests that load pages make their own engine, so no page carries over from one test to
 * another.
 */
#include "core/routes/app_routes.h"
#include "shared/utils/app_assets.h"
#include "test_registry.h"

#include <QJSEngine>
#include <QJSValue>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// There is no init or cleanup slot: the tests build what they need as locals, and the route table
// is only read.
class TestAppRoutes : public QObject
{
    Q_OBJECT

private slots:
    void everyNamedRouteIsInTheTable();
    void pages_data();
    void pages();
    void generatorsKeepTheSettingsAndDifferOnlyInTransition();
    void documents_data();
    void documents();
    void everyNameOpensItsPage();
    void argumentAdapters_data();
    void argumentAdapters();
    void argumentsPushedFromScript();
    void theFolderPageTakesItsFolder();
};

// Collects the names through the meta-object, the same properties that QML sees, and compares them
// with the keys of the table.
void TestAppRoutes::everyNamedRouteIsInTheTable()
{
    // The names QML reads (AppRoutes.chat …) and the table are one list.
    QStringList names;
    // Starting at propertyOffset() leaves out inherited properties. From 0 the list would also
    // hold QObject's objectName and the count would be off.
    const QMetaObject &meta = AppRoutes::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        names.append(meta.property(i).read(&AppRoutes::instance()).toString());

    // The equal counts work together with the loop below: if the names are distinct and each is in
    // the table, the table has no entry without a property. A new route needs both numbers raised.
    QCOMPARE(names.size(), 80);
    QCOMPARE(AppRoutes::routes().size(), 80);
    // std::as_const keeps the range-for from detaching the list, which would copy it if it were
    // shared.
    for (const QString &name : std::as_const(names))
        QVERIFY2(AppRoutes::routes().contains(name), qPrintable(name));
    // The slash has no entry of its own. buildPage answers it as it answers an unknown name, with
    // the empty view, and pages_data() has a row for that.
    QVERIFY(!AppRoutes::routes().contains(u"/"_s));
}

void TestAppRoutes::pages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QUrl>("page");

    // A name that is not in the table still gives a page that can be shown, not an invalid URL.
    QTest::newRow("a name outside the table") << u"/nowhere"_s << AppRoutes::emptyViewUrl();
    QTest::newRow("the slash") << u"/"_s << AppRoutes::emptyViewUrl();
    QTest::newRow("the detail panel's blank route") << AppRoutes::empty() << AppRoutes::emptyViewUrl();
    // A name in the table whose page is not written gets the placeholder, which is a different
    // page from the empty view for unknown names. The row needs another name once this page
    // exists.
    QTest::newRow("a page not written yet") << AppRoutes::orgChart() << AppRoutes::placeholderPageUrl();
    QTest::newRow("the single chat detail")
        << AppRoutes::chatSingleDetail() << QUrl(u"qrc:/Brevant/features/chat/ChatSingleDetailPage.qml"_s);
    QTest::newRow("the chat screen") << AppRoutes::chat() << QUrl(u"qrc:/Brevant/features/chat/ChatPage.qml"_s);
    QTest::newRow("the splash page") << AppRoutes::splash() << QUrl(u"qrc:/Brevant/features/auth/SplashPage.qml"_s);
    QTest::newRow("the consent page") << AppRoutes::privacyConsent()
                                      << QUrl(u"qrc:/Brevant/features/auth/PrivacyConsentPage.qml"_s);
    QTest::newRow("the sign-in page") << AppRoutes::login() << QUrl(u"qrc:/Brevant/features/auth/AuthPage.qml"_s);
    QTest::newRow("the shared folders") << AppRoutes::sharedFolders()
                                        << QUrl(u"qrc:/Brevant/features/cloud_drive/SharedFoldersPage.qml"_s);
    QTest::newRow("a drive folder on its own page")
        << AppRoutes::folder() << QUrl(u"qrc:/Brevant/features/cloud_drive/FolderPage.qml"_s);
}

// First compares the URL, then makes the page from it, so a path that is spelled as expected but
// does not load is caught too.
void TestAppRoutes::pages()
{
    QFETCH(QString, name);
    QFETCH(QUrl, page);

    RouteSettings settings{name, {}};
    QCOMPARE(AppRoutes::buildPage(settings).source.toUrl(), page);

    // The page loads in the module.
    QQmlEngine engine;
    // The module's files lie under qrc:/Brevant, so the engine has to search qrc:/ to resolve
    // `import Brevant`.
    engine.addImportPath(u"qrc:/"_s);
    QQmlComponent component(&engine, page);
    // The properties are set while the page is being made, early enough for required ones. The
    // pointer is declared after the engine and the component, so the page is destroyed before
    // both.
    std::unique_ptr<QObject> made(component.createWithInitialProperties(AppRoutes::buildPage(settings).properties));
    // A failed creation returns null, and errorString() then holds the QML errors for the test
    // report.
    QVERIFY2(made, qPrintable(component.errorString()));
}

// Generates the same settings with and without animation, then compares what the two routes carry
// and what they build.
void TestAppRoutes::generatorsKeepTheSettingsAndDifferOnlyInTransition()
{
    RouteSettings settings{AppRoutes::login(), QVariantMap{{u"prefillAccount"_s, u"13800000000"_s}}};
    const PageRoute animated = AppRoutes::generateRoute(settings);
    const PageRoute immediate = AppRoutes::generateRouteWithoutAnimation(settings);

    QVERIFY(animated.animated);
    QVERIFY(!immediate.animated);
    // Neither generator may rewrite the name or drop the arguments, since the page is built later
    // from the settings the route keeps.
    for (const PageRoute &route : {animated, immediate}) {
        QCOMPARE(route.settings.name, settings.name);
        QCOMPARE(route.settings.arguments, settings.arguments);
    }
    // "/register" opens the same page as "/login"; the page gets the arguments it was pushed with.
    RouteSettings registration{AppRoutes::registerAccount(), settings.arguments};
    const RoutePage registrationPage = AppRoutes::buildPage(registration);
    // A generated route builds its page from its own settings, so it takes no parameter here.
    // Comparing it with AppRoutes::buildPage shows that both ways lead to the same page.
    const RoutePage loginPage = animated.buildPage();
    QCOMPARE(registrationPage.source, loginPage.source);
    QCOMPARE(registrationPage.properties, loginPage.properties);
    // The login page receives the pushed map whole, under the single property `routeArguments`.
    // Its keys are not spread over properties of their own.
    QCOMPARE(loginPage.properties.value(u"routeArguments"_s), settings.arguments);
}

// The title serves twice in documents(): as the page's bar title and as the first heading of the
// document, so the two have to change together.
void TestAppRoutes::documents_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("document");

    QTest::newRow("user agreement") << AppRoutes::termsOfService() << u"用户协议"_s
                                    << u"assets/md/terms_of_service.md"_s;
    QTest::newRow("privacy policy") << AppRoutes::privacyPolicy() << u"隐私政策"_s << u"assets/md/privacy_policy.md"_s;
    QTest::newRow("disclaimer") << AppRoutes::disclaimer() << u"免责声明"_s << u"assets/md/disclaimer.md"_s;
    QTest::newRow("about us") << AppRoutes::aboutUs() << u"关于我们"_s << u"assets/md/about_us.md"_s;
}

void TestAppRoutes::documents()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QString, document);

    const RoutePage built = AppRoutes::buildPage(RouteSettings{name, {}});
    // The four names share one page and differ only in the properties handed to it.
    QCOMPARE(built.source.toUrl(), QUrl(u"qrc:/Brevant/features/profile/MarkdownPage.qml"_s));
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    QQmlComponent component(&engine, built.source.toUrl());
    std::unique_ptr<QObject> page(component.createWithInitialProperties(built.properties));
    QVERIFY2(page, qPrintable(component.errorString()));

    // The bar shows the title, the body the bundled document as formatted text.
    QCOMPARE(page->property("title").toString(), title);
    // findChild searches the whole tree by objectName, so the page has to keep an item with this
    // name at some depth.
    auto *body = page->findChild<QObject *>(u"markdownBody"_s);
    QVERIFY(body);
    const QString text = body->property("text").toString();
    // The file must open with a level-one heading equal to the title. For the privacy policy that
    // is "# 隐私政策".
    QVERIFY(text.startsWith(u"# "_s + title));
    // The body holds the Markdown source unchanged and leaves the formatting to textFormat. Text
    // converted beforehand would fail here.
    QCOMPARE(text, AppAssets::readText(document));
    QCOMPARE(body->property("textFormat").toInt(), int(Qt::MarkdownText));
}

// Each of the 79 names builds a page that loads in the module, without arguments.
void TestAppRoutes::everyNameOpensItsPage()
{
    // One engine serves the whole loop, so types that several pages use are loaded once.
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    for (auto route = AppRoutes::routes().constBegin(); route != AppRoutes::routes().constEnd(); ++route) {
        const RoutePage built = AppRoutes::buildPage(RouteSettings{route.key(), {}});
        QVERIFY2(built.source.toUrl().isValid(), qPrintable(route.key()));
        QQmlComponent component(&engine, built.source.toUrl());
        // Pages from qrc are compiled synchronously by default, so the component is either ready
        // or in error as soon as it is constructed.
        QVERIFY2(component.isReady(), qPrintable(route.key() + u": "_s + component.errorString()));
        // Written pages are only compiled here. Placeholders all share one source, so they are
        // also created, and routeName shows that each was given its own name.
        if (built.source.toUrl() != AppRoutes::placeholderPageUrl()) continue;
        std::unique_ptr<QObject> page(component.createWithInitialProperties(built.properties));
        QVERIFY2(page, qPrintable(component.errorString()));
        QCOMPARE(page->property("routeName").toString(), route.key());
    }
}

// Each row holds what a caller pushes and what the page is given for it. The pushed value is a
// QVariant because callers may push nothing, a map, a text or a number.
void TestAppRoutes::argumentAdapters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("arguments");
    QTest::addColumn<QVariantMap>("adapted");

    const QVariantList records{QVariantMap{{u"objectId"_s, u"m1"_s}}};
    // Without arguments the keys are still there, with empty values of the right type.
    QTest::newRow("bookmark folder without arguments")
        << AppRoutes::bookmarkFolder() << QVariant()
        << QVariantMap{{u"folderId"_s, QString()}, {u"title"_s, QString()}, {u"ancestors"_s, QVariantList{}}};
    // The integer 116 has to arrive as the double 116.0, and the missing latitude and name get 0.0
    // and an empty text.
    QTest::newRow("visit check-in: an integer longitude, no latitude")
        << AppRoutes::crmVisitCheckin() << QVariant(QVariantMap{{u"customerId"_s, u"c1"_s}, {u"customerLng"_s, 116}})
        << QVariantMap{{u"customerId"_s, u"c1"_s},
                       {u"customerName"_s, QString()},
                       {u"customerLng"_s, 116.0},
                       {u"customerLat"_s, 0.0}};
    QTest::newRow("location preview without arguments")
        << AppRoutes::locationPreview() << QVariant() << QVariantMap{{u"content"_s, QVariantMap{}}};
    // A value that is not a map counts as no arguments: the content is an empty map and the title
    // is the default one.
    QTest::newRow("chat record given a non-map")
        << AppRoutes::chatRecordDetail() << QVariant(u"record"_s)
        << QVariantMap{{u"content"_s, QVariantMap{}}, {u"title"_s, u"聊天记录"_s}};
    // The title is copied out and also stays in the content, which is passed on unchanged.
    QTest::newRow("chat record with its title")
        << AppRoutes::chatRecordDetail() << QVariant(QVariantMap{{u"title"_s, u"群聊的聊天记录"_s}})
        << QVariantMap{{u"content"_s, QVariantMap{{u"title"_s, u"群聊的聊天记录"_s}}},
                       {u"title"_s, u"群聊的聊天记录"_s}};
    // The number is dropped, leaving the default target type and an empty id.
    QTest::newRow("report given a non-map")
        << AppRoutes::report() << QVariant(42) << QVariantMap{{u"targetType"_s, u"user"_s}, {u"targetId"_s, QString()}};
    QTest::newRow("edit text defaults") << AppRoutes::editText() << QVariant(QVariantMap{{u"title"_s, u"备注"_s}})
                                        << QVariantMap{{u"title"_s, u"备注"_s},
                                                       {u"initialValue"_s, QString()},
                                                       {u"hintText"_s, QString()},
                                                       {u"maxLength"_s, 50},
                                                       {u"maxLines"_s, 1}};
    // When both are pushed, the note wins and the messages are left out of the result.
    QTest::newRow("forward: a note before a list of messages")
        << AppRoutes::forwardSelection()
        << QVariant(QVariantMap{{u"messages"_s, records}, {u"note"_s, QVariantMap{{u"id"_s, u"n1"_s}}}})
        << QVariantMap{{u"note"_s, QVariantMap{{u"id"_s, u"n1"_s}}}};
    // Merged messages keep their own key and gain a title because none was pushed.
    QTest::newRow("forward: merged messages with the default title")
        << AppRoutes::forwardSelection() << QVariant(QVariantMap{{u"mergeForwardMessages"_s, records}})
        << QVariantMap{{u"mergeForwardMessages"_s, records}, {u"mergeForwardTitle"_s, u"聊天记录"_s}};
    // The missing file list becomes an empty QStringList. A QVariantList would not do, because
    // argumentAdapters() compares the types.
    QTest::newRow("chat without dropped files")
        << AppRoutes::chat() << QVariant(QVariantMap{{u"conversation"_s, u"c"_s}})
        << QVariantMap{{u"conversation"_s, u"c"_s}, {u"droppedFiles"_s, QStringList{}}};
    // An empty map means that no property is set at all, unlike the rows above that fill in
    // defaults.
    QTest::newRow("note editor given a number starts a new note")
        << AppRoutes::noteEditor() << QVariant(5) << QVariantMap{};
    // The bare text becomes the value of a named property.
    QTest::newRow("note preview of a note")
        << AppRoutes::notePreview() << QVariant(u"n1"_s) << QVariantMap{{u"noteId"_s, u"n1"_s}};
    QTest::newRow("a new customer") << AppRoutes::crmCustomerEdit() << QVariant() << QVariantMap{};
    // The pushed `id` comes out as `cardId`, because QML reserves `id` and a page cannot declare a
    // property with that name.
    QTest::newRow("QR card with its id") << AppRoutes::qrCodeDisplay()
                                         << QVariant(QVariantMap{{u"title"_s, u"我的二维码"_s},
                                                                 {u"qrData"_s, u"brevant:user:u1"_s},
                                                                 {u"name"_s, u"李雷"_s},
                                                                 {u"subtitle"_s, u"扫码添加好友"_s},
                                                                 {u"isShowId"_s, true},
                                                                 {u"id"_s, u"u1"_s}})
                                         << QVariantMap{
                                                {u"title"_s, u"我的二维码"_s}, {u"qrData"_s, u"brevant:user:u1"_s},
                                                {u"name"_s, u"李雷"_s},        {u"subtitle"_s, u"扫码添加好友"_s},
                                                {u"isShowId"_s, true},         {u"cardId"_s, u"u1"_s}};
    // Without an id the result has no `cardId` key; it is not filled in with an empty text.
    QTest::newRow("QR card without id and avatar") << AppRoutes::qrCodeDisplay()
                                                   << QVariant(QVariantMap{{u"title"_s, u"群二维码"_s},
                                                                           {u"qrData"_s, u"brevant:group:g1:u1"_s},
                                                                           {u"name"_s, u"项目组"_s},
                                                                           {u"subtitle"_s, u"扫码加入群聊"_s},
                                                                           {u"isShowId"_s, false}})
                                                   << QVariantMap{{u"title"_s, u"群二维码"_s},
                                                                  {u"qrData"_s, u"brevant:group:g1:u1"_s},
                                                                  {u"name"_s, u"项目组"_s},
                                                                  {u"subtitle"_s, u"扫码加入群聊"_s},
                                                                  {u"isShowId"_s, false}};
}

// What the table hands a page for the arguments it was pushed with.
void TestAppRoutes::argumentAdapters()
{
    QFETCH(QString, name);
    QFETCH(QVariant, arguments);
    QFETCH(QVariantMap, adapted);

    // A page not written yet, or one that reads them as one map, holds them
    // in `arguments`; any other written page is made with them.
    const RoutePage built = AppRoutes::buildPage(RouteSettings{name, arguments});
    // Looks inside `arguments` when that key is present. Otherwise all the properties are
    // compared, so an extra property on such a page fails its row.
    const QVariantMap actual =
        built.properties.contains(u"arguments"_s) ? built.properties.value(u"arguments"_s).toMap() : built.properties;
    QCOMPARE(actual, adapted);
    // QVariant compares numbers by value, so an int 116 equals a double 116.0 and the comparison
    // above would accept either. The loop adds the check on the type.
    for (auto value = adapted.constBegin(); value != adapted.constEnd(); ++value)
        QVERIFY2(actual.value(value.key()).metaType() == value->metaType(), qPrintable(value.key()));
}

// A page pushed from QML gets a script object; numbers in it become doubles too.
void TestAppRoutes::argumentsPushedFromScript()
{
    QJSEngine engine;
    // The parentheses make the braces an object literal. Without them the script would be parsed
    // as a block.
    const QJSValue pushed = engine.evaluate(u"({customerName: \"客户\", customerLat: 39})"_s);
    // The variant holds a QJSValue and not a QVariantMap, so the table has to unpack it before it
    // can read the keys.
    const RoutePage built =
        AppRoutes::buildPage(RouteSettings{AppRoutes::crmVisitCheckin(), QVariant::fromValue(pushed)});
    const QVariantMap adapted = built.properties.value(u"arguments"_s).toMap();
    QCOMPARE(adapted.value(u"customerName"_s).toString(), u"客户"_s);
    QCOMPARE(adapted.value(u"customerLat"_s).metaType(), QMetaType::fromType<double>());
    QCOMPARE(adapted.value(u"customerLat"_s).toDouble(), 39.0);
}

// Follows two arguments all the way, from the pushed map through the table to the properties of
// the finished page.
void TestAppRoutes::theFolderPageTakesItsFolder()
{
    const QVariantMap pushed{{u"folderId"_s, u"cf-7"_s}, {u"folderName"_s, u"项目组"_s}};
    const RoutePage built = AppRoutes::buildPage(RouteSettings{AppRoutes::folder(), pushed});
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    QQmlComponent component(&engine, built.source.toUrl());
    std::unique_ptr<QObject> page(component.createWithInitialProperties(built.properties));
    QVERIFY2(page, qPrintable(component.errorString()));
    // Read from the page that was made and not from built.properties, so this also shows that the
    // values reached it.
    QCOMPARE(page->property("folderId").toString(), u"cf-7"_s);
    QCOMPARE(page->property("folderName").toString(), u"项目组"_s);
}

BREVANT_TEST_MAIN(TestAppRoutes)
#include "tst_app_routes.moc"
