#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariant>

class ApiService;
class QJSEngine;
class QQmlEngine;

// The rules behind the image views: what an MImage shows for its fields,
// server paths as URLs, and the letter of an avatar without a picture.
class ImageSources : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // What an MImage shows.
    enum Kind {
        Progressive, // the thumbnail, then the full picture
        LocalFile,   // the picture in `path`
        Network,     // the picture at the resolved `url`
        Error,       // the error view
    };
    Q_ENUM(Kind)

    // `resolvedUrl` is `url` through ApiService::parseFileURL.
    static Kind sourceKind(const QString &url, const QString &path, const QString &thumbnail,
                           const QString &resolvedUrl);
    // The one character an avatar without a picture shows: the last whole
    // character of the trimmed name, upper-cased; "?" for a blank name.
    static QString avatarPlaceholderText(const QString &name);

    // The process instance, over ApiService::instance().
    static ImageSources &instance();
    // The process instance for QML; C++ keeps ownership.
    static ImageSources *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Resolves server paths against `api`; none means ApiService::instance().
    void setApiService(ApiService *api);

    Q_INVOKABLE ImageSources::Kind kindOf(const QString &url, const QString &path, const QString &thumbnail) const;
    // The absolute URL of a server path; absolute URLs and the empty text stay as they are.
    Q_INVOKABLE QString resolve(const QString &path) const;
    // A local file path as a file URL.
    Q_INVOKABLE QUrl localFile(const QString &path) const;
    // `name` may be a text, undefined or null.
    Q_INVOKABLE QString avatarPlaceholderText(const QVariant &name) const;

private:
    // Not default-constructible from outside, so that QML takes the process instance from create().
    ImageSources() = default;

    ApiService &api() const;

    QPointer<ApiService> m_api;
};
