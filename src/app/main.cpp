#include "app/accessibility_bus_relay.h"
#include "app/app_locale.h"
#include "app/app_startup.h"
#include "app/startup_trace.h"
#include "core/navigation/custom_navigator.h"
#include "core/routes/app_routes.h"
#include "core/services/auth_manager.h"
#include "core/utils/crypto/key_derivation_settings.h"
#include "shared/utils/image_network_factory.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QtQml/QQmlExtensionPlugin>

using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(BrevantPlugin)

int main(int argc, char *argv[])
{
    StartupTrace::begin();
    // The scene graph packs small pictures (icons, avatars) into one texture,
    // by default of 2048 x 1024 pixels (8 MiB, in main memory under a software
    // renderer); 512 x 512 (1 MiB) holds what a window of this client shows,
    // and larger pictures get textures of their own.
    if (!qEnvironmentVariableIsSet("QSG_ATLAS_WIDTH")) qputenv("QSG_ATLAS_WIDTH", "512");
    if (!qEnvironmentVariableIsSet("QSG_ATLAS_HEIGHT")) qputenv("QSG_ATLAS_HEIGHT", "512");
    // Taken before Qt reads it: see AccessibilityBusRelay.
    const QString accessibilityBus = AccessibilityBusRelay::takeAddressFromEnvironment();
    // A QApplication rather than a QGuiApplication: the tray icon needs widgets.
    QApplication app(argc, argv);
    StartupTrace::mark("application made"_L1);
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

    StartupTrace::mark("engine made"_L1);
    QCoro::connect(AppStartup::run(AppStartup::processSteps(engine, QApplication::arguments()), &app), &app, [] {});
    return QApplication::exec();
}
