#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The HTML rules for QML, with image sources on the current server:
//     HtmlContentText.prepared(html), HtmlContentText.plainText(html)
class HtmlContentText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit HtmlContentText(QObject *parent = nullptr);

    Q_INVOKABLE QString prepared(const QString &html) const;
    Q_INVOKABLE QString plainText(const QString &html) const;
};
