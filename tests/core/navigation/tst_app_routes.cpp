#include "core/routes/app_routes.h"
#include "shared/utils/app_assets.h"
#include "test_registry.h"

#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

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
};

void TestAppRoutes::everyNamedRouteIsInTheTable()
{
    // The names QML reads (AppRoutes.chat …) and the table are one list.
    QStringList names;
    const QMetaObject &meta = AppRoutes::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        names.append(meta.property(i).read(&AppRoutes::instance()).toString());

    QCOMPARE(names.size(), 79);
    QCOMPARE(AppRoutes::routes().size(), 79);
    for (const QString &name : std::as_const(names))
        QVERIFY2(AppRoutes::routes().contains(name), qPrintable(name));
    QVERIFY(!AppRoutes::routes().contains(u"/"_s));
}

void TestAppRoutes::pages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QUrl>("page");

    QTest::newRow("a name outside the table") << u"/nowhere"_s << AppRoutes::emptyViewUrl();
    QTest::newRow("the slash") << u"/"_s << AppRoutes::emptyViewUrl();
    QTest::newRow("the detail panel's blank route") << AppRoutes::empty() << AppRoutes::emptyViewUrl();
    QTest::newRow("a page not written yet") << AppRoutes::chat() << AppRoutes::placeholderPageUrl();
    QTest::newRow("the splash page") << AppRoutes::splash() << QUrl(u"qrc:/Brevant/features/auth/SplashPage.qml"_s);
    QTest::newRow("the consent page") << AppRoutes::privacyConsent()
                                      << QUrl(u"qrc:/Brevant/features/auth/PrivacyConsentPage.qml"_s);
    QTest::newRow("the sign-in page") << AppRoutes::login() << QUrl(u"qrc:/Brevant/features/auth/AuthPage.qml"_s);
}

void TestAppRoutes::pages()
{
    QFETCH(QString, name);
    QFETCH(QUrl, page);

    RouteSettings settings{name, {}};
    QCOMPARE(AppRoutes::buildPage(settings).source.toUrl(), page);

    // The page loads in the module.
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    QQmlComponent component(&engine, page);
    std::unique_ptr<QObject> made(component.createWithInitialProperties(AppRoutes::buildPage(settings).properties));
    QVERIFY2(made, qPrintable(component.errorString()));
}

void TestAppRoutes::generatorsKeepTheSettingsAndDifferOnlyInTransition()
{
    RouteSettings settings{AppRoutes::login(), QVariantMap{{u"prefillAccount"_s, u"13800000000"_s}}};
    const PageRoute animated = AppRoutes::generateRoute(settings);
    const PageRoute immediate = AppRoutes::generateRouteWithoutAnimation(settings);

    QVERIFY(animated.animated);
    QVERIFY(!immediate.animated);
    for (const PageRoute &route : {animated, immediate}) {
        QCOMPARE(route.settings.name, settings.name);
        QCOMPARE(route.settings.arguments, settings.arguments);
    }
    // "/register" opens the same page as "/login"; the page gets the arguments it was pushed with.
    RouteSettings registration{AppRoutes::registerAccount(), settings.arguments};
    const RoutePage registrationPage = AppRoutes::buildPage(registration);
    const RoutePage loginPage = animated.buildPage();
    QCOMPARE(registrationPage.source, loginPage.source);
    QCOMPARE(registrationPage.properties, loginPage.properties);
    QCOMPARE(loginPage.properties.value(u"routeArguments"_s), settings.arguments);
}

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
    QCOMPARE(built.source.toUrl(), QUrl(u"qrc:/Brevant/features/profile/MarkdownPage.qml"_s));
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    QQmlComponent component(&engine, built.source.toUrl());
    std::unique_ptr<QObject> page(component.createWithInitialProperties(built.properties));
    QVERIFY2(page, qPrintable(component.errorString()));

    // The bar shows the title, the body the bundled document as formatted text.
    QCOMPARE(page->property("title").toString(), title);
    auto *body = page->findChild<QObject *>(u"markdownBody"_s);
    QVERIFY(body);
    const QString text = body->property("text").toString();
    QVERIFY(text.startsWith(u"# "_s + title));
    QCOMPARE(text, AppAssets::readText(document));
    QCOMPARE(body->property("textFormat").toInt(), int(Qt::MarkdownText));
}

BREVANT_TEST_MAIN(TestAppRoutes)
#include "tst_app_routes.moc"
