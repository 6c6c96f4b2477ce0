#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The text of the text message under the pointer, process-wide, for the
// copy shortcut of the message list. A message entering sets it; leaving
// clears it only while it still holds that message's text, so a late leave
// of one bubble never clears the next one's.
class TextMessageHoverRegistry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString hoveredText READ hoveredText NOTIFY hoveredTextChanged)

public:
    static TextMessageHoverRegistry &instance();
    static TextMessageHoverRegistry *create(QQmlEngine *, QJSEngine *);

    const QString &hoveredText() const { return m_hoveredText; }
    // Sets the hovered text; an empty text changes nothing.
    Q_INVOKABLE void enter(const QString &text);
    // Clears the hovered text when it is still `text`.
    Q_INVOKABLE void exit(const QString &text);

signals:
    void hoveredTextChanged();

private:
    TextMessageHoverRegistry();

    QString m_hoveredText;
};
