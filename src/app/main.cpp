#include "app/accessibility_bus_relay.h"
#include "app/app_locale.h"
#include "app/app_startup.h"
#include "core/navigation/custom_navigator.h"
#include "core/routes/app_routes.h"
#include "core/services/auth_manager.h"
#include "core/utils/crypto/key_derivation_settings.h"
#include "shared/utils/image_network_factory.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(BrevantPlugin)

int main(int argc, char *argv[])
{
    // Taken before Qt reads it: see AccessibilityBusRelay.
    const QString accessibilityBus = AccessibilityBusRelay::takeAddressFromEnvironment();
    // A QApplication rather than a QGuiApplication: the tray icon needs widgets.
    QApplication app(argc, argv);
    const AccessibilityBusRelay accessibilityBusRelay(accessibilityBus);
    QApplication::setOrganizationName(QStringLiteral("Brevant"));
    QApplication::setApplicationName(QStringLiteral("Brevant"));
    // Read now, once the settings file is known: a deployment that left the
    // key-derivation labels unset hears about it at start-up.
    KeyDerivationSettings::current();
    AppLocale::install(app, AppLocale::resolve(QLocale::system()));

    // An expired session is handled once at a time, and not while the sign-in page is showing.
    AuthManager::instance().setLoginPageCheck([] { return CustomNavigator::rootTopRouteName() == AppRoutes::login(); });

    // Pictures downloaded by the views are kept on disk. Declared before the
    // engine, which must not outlive it, and installed before it loads anything.
    ImageNetworkFactory imageNetwork(ImageNetworkFactory::cacheFolderIn(AppStartup::cacheDirectory()));
    QQmlApplicationEngine engine;
    engine.setNetworkAccessManagerFactory(&imageNetwork);
    engine.addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);

    QCoro::connect(AppStartup::run(AppStartup::processSteps(engine, QApplication::arguments()), &app), &app, [] {});
    return QApplication::exec();
}
