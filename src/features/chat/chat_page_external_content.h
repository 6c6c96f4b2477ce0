#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class ChatPageController;
class ClipboardService;
class QMimeData;
class ScreenshotService;

Q_MOC_INCLUDE("features/chat/chat_page_controller.h")

// What the content below reaches outside the view tree; tests hand in their own.
struct ChatPageExternalContentServices
{
    // None: the process instances.
    ClipboardService *clipboard = nullptr;
    ScreenshotService *screenshots = nullptr;
};

// Everything that reaches the open conversation from outside its input
// field: a paste of files or a picture, files dropped onto the screen or onto
// the conversation in the list, the region screenshot, the emoji sheet, and
// the text and mentions the message views hand over. Files always go through
// the send-files question and then out with the controller's sendFiles().
//
// The chat screen places one in its page and sets `controller`, `textField`
// (its input: "text", "cursorPosition", "selectionStart", "selectionEnd"),
// `conversationName` and `inputMode` ("keyboard", "emoji" or "voice"); it
// switches the mode when inputModeRequested() asks. Every key press that
// reaches the input passes handleKeyPress() before the input handles it.
//
// Every step that waits checks afterwards that this object still stands and
// is still on screen (in a window) before it touches the input, shows
// anything or sends.
class ChatPageExternalContent : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChatPageController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QQuickItem *textField READ textField WRITE setTextField NOTIFY textFieldChanged)
    Q_PROPERTY(QString conversationName READ conversationName WRITE setConversationName NOTIFY
                   conversationNameChanged)
    Q_PROPERTY(QString inputMode READ inputMode WRITE setInputMode NOTIFY inputModeChanged)

public:
    explicit ChatPageExternalContent(QQuickItem *parent = nullptr);
    explicit ChatPageExternalContent(ChatPageExternalContentServices services, QQuickItem *parent = nullptr);
    ~ChatPageExternalContent() override;

    ChatPageController *controller() const { return m_controller; }
    void setController(ChatPageController *controller);
    QQuickItem *textField() const { return m_textField; }
    void setTextField(QQuickItem *field);
    const QString &conversationName() const { return m_conversationName; }
    void setConversationName(const QString &name);
    const QString &inputMode() const { return m_inputMode; }
    void setInputMode(const QString &mode);

    // The key listener: Ctrl+V (or Meta+V) starts a paste, → copies the last
    // character at the end of the text. Only first presses count, no repeats.
    // It never takes the key: the input still handles it as well.
    Q_INVOKABLE void handleKeyPress(int key, int modifiers, bool isAutoRepeat);

    // Files on the clipboard, else a picture on it (saved as a PNG file):
    // offered for sending, with the input set back around the question to
    // what it held at the call (the key press), since the input pastes the
    // clipboard's text itself meanwhile. Anything else: the input's own paste
    // stands. Failures are logged, the user sees nothing.
    QCoro::Task<> handlePasteFromClipboard();
    // Sets the input back to `text` (cursor at its end) when it holds another text.
    void restoreTextBeforePaste(const QString &text);
    // With the cursor collapsed at the end of a non-empty text: the last
    // character (a whole code point) once more, the cursor at the new end.
    void handleArrowRightKey();

    // Offers local files for sending; nothing for an empty list.
    QCoro::Task<> handleFileDrop(QStringList paths);
    // Files dropped onto the conversation in the list, offered once.
    Q_INVOKABLE void setPendingDroppedFiles(const QStringList &paths);
    const QStringList &pendingDroppedFiles() const { return m_pendingDroppedFiles; }
    QCoro::Task<> handlePendingDroppedFiles();
    // A drop onto the screen: its local files are offered (other items are left out).
    void handleDrop(const QMimeData &drop);
    // The same for a QML DropArea's drop.urls.
    Q_INVOKABLE void handleDroppedUrls(const QList<QUrl> &urls);

    // The input bar's screenshot button: one capture at a time; a picked
    // region the user sends is offered as a file, a failure shown.
    QCoro::Task<> handleScreenshot();

    // A long press on a sender's avatar: mentions the user, or says "已在@列表中".
    Q_INVOKABLE void handleAtUserFromAvatar(const QVariant &user);
    // Text a message view copies into the input: appended, the cursor at the
    // end, the input focused (the keyboard mode when the voice mode was on).
    Q_INVOKABLE void pasteTextToInput(const QString &text);
    // Puts `emoji` in front of the selection (or the cursor), the cursor right
    // after it, and focuses the input.
    Q_INVOKABLE void insertEmoji(const QString &emoji);
    // The input bar's emoji button: the emoji sheet, for one emoji.
    QCoro::Task<> showEmojiPicker();

    // What QML calls: each runs on without being awaited.
    Q_INVOKABLE void toggleEmojiPicker();
    Q_INVOKABLE void startScreenshot();
    Q_INVOKABLE void startPendingDroppedFiles();
    Q_INVOKABLE void startFileDrop(const QStringList &paths);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void controllerChanged();
    void textFieldChanged();
    void conversationNameChanged();
    void inputModeChanged();
    // The screen switches its input mode to `mode`.
    void inputModeRequested(const QString &mode);

private:
    bool isMounted() const { return window() != nullptr; }
    ClipboardService &clipboard() const;
    ScreenshotService &screenshots() const;
    std::optional<QString> dialogConversationName() const;
    QString inputText() const;
    void setInput(const QString &text, int cursor);
    // The send-files question for `paths`, then sendFiles() of what was
    // confirmed. With `restoreText` the input is set back to it before the
    // question and again after it.
    QCoro::Task<> offerFiles(QStringList paths, std::optional<QString> restoreText);

    ChatPageExternalContentServices m_services;
    QPointer<ChatPageController> m_controller;
    QPointer<QQuickItem> m_textField;
    QString m_conversationName;
    QString m_inputMode = QStringLiteral("keyboard");
    QStringList m_pendingDroppedFiles;
};
