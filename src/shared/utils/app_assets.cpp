/*
 * Turns asset paths into Qt resource addresses: "assets/a.png" is opened as ":/assets/a.png" by
 * readText() and becomes "qrc:/assets/a.png" in url().
 */
#include "shared/utils/app_assets.h"

#include "core/utils/logger.h"

#include <QFile>
#include <QJSEngine>

using namespace Qt::StringLiterals;

namespace {
const auto kAppAssetsTag = u"AppAssets"_s;

// The assets are compiled into the client under ":/assets/...".
QString resourcePath(const QString &assetPath)
{
    return u":/"_s + assetPath;
}
} // namespace

AppAssets *AppAssets::create(QQmlEngine *, QJSEngine *)
{
    static AppAssets assets;
    // The object is a function-local static, so the QML engine must not take ownership and delete
    // it.
    QJSEngine::setObjectOwnership(&assets, QJSEngine::CppOwnership);
    return &assets;
}

QUrl AppAssets::url(const QString &assetPath)
{
    return QUrl(u"qrc"_s + resourcePath(assetPath));
}

QString AppAssets::readText(const QString &assetPath)
{
    QFile file(resourcePath(assetPath));
    if (!file.open(QIODevice::ReadOnly)) {
        // A bundled but empty file also yields an empty text, so only this log entry tells the two
        // cases apart.
        Logger::warning(u"no asset "_s + assetPath, kAppAssetsTag);
        return {};
    }
    return QString::fromUtf8(file.readAll());
}
