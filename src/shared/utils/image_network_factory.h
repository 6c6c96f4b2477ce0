#pragma once

#include <QQmlNetworkAccessManagerFactory>
#include <QString>

// Gives every QML engine's network access a disk cache of downloaded pictures
// in the "cacheimage" folder of the application cache. Files under a server
// path never change, so a GET whose answer is in the cache is served from it
// without asking the server; a request that asks for the network
// (QNetworkRequest::AlwaysNetwork) neither reads nor writes the cache. The
// requests are plain GETs: no cookies, no stored authentication, no session
// headers; redirects are followed only when they are no less secure.
//
// Install it on an engine before the engine loads anything. The engine does
// not own it; it must outlive the engine. Engines create their managers on
// several threads, so create() only reads the folder it was given.
class ImageNetworkFactory : public QQmlNetworkAccessManagerFactory
{
public:
    // The folder below the application cache folder.
    static constexpr char kCacheFolderName[] = "cacheimage";
    // Enough for a few thousand chat pictures; the oldest go first beyond it.
    static constexpr qint64 kDiskCacheMaxBytes = 256LL * 1024 * 1024;

    // "<applicationCacheDirectory>/cacheimage".
    static QString cacheFolderIn(const QString &applicationCacheDirectory);

    // Caches in `cacheFolder`; an empty folder means no disk cache.
    explicit ImageNetworkFactory(QString cacheFolder);

    QString cacheFolder() const { return m_cacheFolder; }

    QNetworkAccessManager *create(QObject *parent) override;

private:
    const QString m_cacheFolder;
};
