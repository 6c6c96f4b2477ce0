#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>
#include <QVariantList>

class QJSEngine;
class QQmlEngine;
class QQuickItem;

// What a message row's menu does beyond opening pages: copying a text and
// opening a message's media.
class MessageRowActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static MessageRowActions *create(QQmlEngine *, QJSEngine *);

    // Puts `text` on the clipboard and says so ("已复制") over `context`.
    Q_INVOKABLE void copyText(QQuickItem *context, const QString &text);
    // The media gallery on the message (a MessageModel value), paging through
    // `gallery` (MessageModel values) when it holds the message, else
    // through the message alone.
    Q_INVOKABLE void preview(QQuickItem *context, const QVariant &message, const QVariantList &gallery = {});

private:
    MessageRowActions();
};
