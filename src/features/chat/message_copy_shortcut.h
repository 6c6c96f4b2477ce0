#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Ctrl+C (Meta+C on a Mac keyboard) over a text message copies its text:
// placed in the message list, it looks at every key press of the
// application while it exists. Shift or Alt held, the keyboard focus in an
// editable text field (which copies its own selection) or the pointer over
// no text message: the key goes on as usual. Otherwise the hovered message's
// text goes to the clipboard, "消息已复制" is shown, and the key goes no
// further.
class MessageCopyShortcut : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit MessageCopyShortcut(QQuickItem *parent = nullptr);
    ~MessageCopyShortcut() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool isEditingText(QWindow *window);
};
