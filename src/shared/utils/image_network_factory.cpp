#include "shared/utils/image_network_factory.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkRequest>

using namespace Qt::StringLiterals;

namespace {

// The engines' network access: the cache rules and the plain requests of the
// factory above.
class ImageNetworkAccessManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &original, QIODevice *outgoingData) override
    {
        QNetworkRequest request(original);
        // Nothing of a session goes along: no cookies either way, no credentials kept from earlier answers.
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);

        if (op == GetOperation && cache()) {
            const auto asked = request.attribute(QNetworkRequest::CacheLoadControlAttribute);
            if (asked.isValid() && asked.toInt() == QNetworkRequest::AlwaysNetwork) {
                // A fresh copy was asked for: it does not replace what the cache holds either.
                request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
            } else if (!asked.isValid() && cache()->metaData(request.url()).isValid()) {
                // The file under this path is the one already held: no need to ask whether it changed.
                request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysCache);
            }
        }
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    }
};

} // namespace

QString ImageNetworkFactory::cacheFolderIn(const QString &applicationCacheDirectory)
{
    return applicationCacheDirectory + u'/' + QLatin1StringView(kCacheFolderName);
}

ImageNetworkFactory::ImageNetworkFactory(QString cacheFolder)
    : m_cacheFolder(std::move(cacheFolder))
{
}

QNetworkAccessManager *ImageNetworkFactory::create(QObject *parent)
{
    auto *manager = new ImageNetworkAccessManager(parent);
    manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!m_cacheFolder.isEmpty()) {
        auto *cache = new QNetworkDiskCache(manager);
        cache->setCacheDirectory(m_cacheFolder);
        cache->setMaximumCacheSize(kDiskCacheMaxBytes);
        manager->setCache(cache);
    }
    return manager;
}
