#pragma once

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

class QJSEngine;
class QQmlEngine;
class QQuickItem;

// What the full-screen message viewer shows: the Markdown text of a message
// by its kind, turned into styled rich text, and the page it opens on.
class FullscreenMessageViewerText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static FullscreenMessageViewerText *create(QQmlEngine *, QJSEngine *);

    // The Markdown of a content map by its "type" ("text" when missing);
    // addresses and file names as stored.
    static QString markdownFor(const QJsonObject &content);
    // A value as plain text, maps as {key: value, ...} and lists as [a, b].
    static QString plainText(const QJsonValue &value);
    // The Markdown as rich text in the viewer's styles. Raw HTML inside the
    // text stays text: a peer's "<img>" or "<b>" is shown as written. Pictures
    // on the server are addressed in full.
    static QString styledHtml(const QString &markdown, const QColor &textColor, const QColor &secondaryColor,
                              const QColor &codeBackground);

    // The viewer's rich text of a message (a MessageModel value).
    Q_INVOKABLE QString htmlFor(const QVariant &message, const QColor &textColor, const QColor &secondaryColor,
                                const QColor &codeBackground) const;
    // Opens the viewer on the message over the navigator of `context`'s
    // window; the page slides up into place by itself.
    Q_INVOKABLE void open(QQuickItem *context, const QVariant &message);

private:
    FullscreenMessageViewerText();
};
