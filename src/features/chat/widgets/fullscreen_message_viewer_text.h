#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

class QJSEngine;
class QQmlEngine;
class QQuickItem;

// The full-screen message viewer for QML: a message's rich text, its
// pictures addressed as every picture of the app, and the page it opens on.
class FullscreenMessageViewerText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static FullscreenMessageViewerText *create(QQmlEngine *, QJSEngine *);

    // The viewer's rich text of a message (a MessageModel value).
    Q_INVOKABLE QString htmlFor(const QVariant &message, const QColor &textColor, const QColor &secondaryColor,
                                const QColor &codeBackground) const;
    // Opens the viewer on the message over the navigator of `context`'s
    // window; the page slides up into place by itself.
    Q_INVOKABLE void open(QQuickItem *context, const QVariant &message);

private:
    FullscreenMessageViewerText();
};
