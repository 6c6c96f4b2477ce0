#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

class QJSEngine;
class QQmlEngine;
class QQuickItem;

// What the text message view asks of C++: the shown text and its rich text,
// opening a link, copying, and the selection colour.
class TextMessageActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static TextMessageActions *create(QQmlEngine *, QJSEngine *);

    // {shown: the text as cut, cut: whether it was, html: its rich text,
    // links: the link texts by anchor index (the anchors' targets)}.
    Q_INVOKABLE QVariantMap build(const QString &text, int maxLength, bool canExpand, const QColor &linkColor) const;
    // Opens a link of a message in the system's browser ("https://" before a
    // "www." link); "无法打开链接" over `context` when that fails.
    Q_INVOKABLE void openLink(QQuickItem *context, const QString &link) const;
    // Puts `text` on the clipboard; nothing for an empty text.
    Q_INVOKABLE void copy(const QString &text) const;
    // White at 45 % over a dark `background`, black at 45 % over a light one.
    Q_INVOKABLE QColor selectionColor(const QColor &background) const;

private:
    TextMessageActions();
};
