#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class ChatPageController;

Q_MOC_INCLUDE("features/chat/chat_page_controller.h")

// Sends the files on the clipboard from the chat screen's input bar (a long
// press on its field): the local files the clipboard holds, after the
// send-files question, through the screen's controller. Placed inside the
// bar, it counts the bar as shown while it is itself in a window and visible;
// what a gone bar started ends quietly.
class ChatPageInputClipboard : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChatPageController *controller READ controller WRITE setController NOTIFY controllerChanged)

public:
    explicit ChatPageInputClipboard(QQuickItem *parent = nullptr);

    ChatPageController *controller() const { return m_controller; }
    void setController(ChatPageController *controller);

    // Nothing for a clipboard without local files; the question without a
    // conversation name; the confirmed files through the controller. A failure
    // is logged and, while the bar is shown, told in an error snack bar.
    QCoro::Task<> pasteFiles();
    // What QML calls, run on without being awaited.
    Q_INVOKABLE void startPasteFiles();

signals:
    void controllerChanged();

private:
    bool isShown() const { return window() != nullptr && isVisible(); }

    QPointer<ChatPageController> m_controller;
};
