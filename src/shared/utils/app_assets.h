#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

class QJSEngine;
class QQmlEngine;

// The files bundled with the client (logo, legal texts), named by their path
// in the source tree's assets folder: "assets/images/logo-512.png".
class AppAssets : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static AppAssets *create(QQmlEngine *, QJSEngine *);

    // Where a view loads the asset from.
    Q_INVOKABLE static QUrl url(const QString &assetPath);
    // The asset's text (UTF-8); empty, with a warning, when there is no such asset.
    Q_INVOKABLE static QString readText(const QString &assetPath);

private:
    AppAssets() = default;
};
