/*
 * Brings files, pictures, text and emoji from the clipboard, drops, the screenshot service and the
 * emoji sheet into the chat. The file paths, pasted, dropped or captured, meet in offerFiles(),
 * which asks and then calls the controller's sendFiles(). Text and emoji go through setInput()
 * straight into the field. The waiting work runs in coroutines that QML-facing methods start
 * without awaiting, so they hold guarded pointers and check them after a wait. A paste also
 * remembers the input's earlier text, because the field handles the same key press itself.
 */
#include "features/chat/chat_page_external_content.h"

#include "core/services/clipboard_service.h"
#include "core/services/screenshot_service.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/chat/chat_page_controller.h"
#include "features/chat/widgets/send_files_dialog.h"
#include "shared/constants/theme_extensions.h"
#include "shared/utils/bottom_sheet_utils.h"
#include "shared/utils/dropped_file_paths.h"

#include <QClipboard>
#include <QCoroFuture>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPromise>
#include <QQmlComponent>
#include <QQmlEngine>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
const auto kExternalContentTag = u"ChatPage"_s;
const auto kKeyboardMode = u"keyboard"_s;
const auto kEmojiMode = u"emoji"_s;
const auto kVoiceMode = u"voice"_s;
const auto kScreenshotFailedText = u"截屏失败"_s;
const auto kAlreadyMentionedText = u"已在@列表中"_s;
const QUrl kEmojiSheetUrl(u"qrc:/Brevant/features/chat/ChatPageEmojiSheet.qml"_s);

// The local files on the clipboard, read the way a drop is read. A plain
// function, not a coroutine: the callback handed on must not live in a frame.
QFuture<QStringList> readClipboardFilePaths(const QObject *context)
{
    // QPromise can be moved but not copied; the shared pointer lets the callback be copied and
    // keeps the promise alive until the paths arrive.
    auto promise = std::make_shared<QPromise<QStringList>>();
    QFuture<QStringList> future = promise->future();
    promise->start();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // The future is finished with an empty list here, since a coroutine awaiting an unfinished one
    // would never go on.
    if (!data) {
        promise->addResult(QStringList());
        promise->finish();
        return future;
    }
    readDroppedFilePaths(*data, context, [promise](const QStringList &paths) {
        promise->addResult(paths);
        promise->finish();
    });
    return future;
}

// The text's last character: one UTF-16 unit, or a whole surrogate pair.
QString lastCodePoint(const QString &text)
{
    const qsizetype size = text.size();
    // In "a😀" the size is 3 and the last two units are a high and a low surrogate, so both are
    // returned. "ab" gives "b", a lone surrogate gives itself, and empty text gives empty text.
    if (size >= 2 && text.at(size - 1).isLowSurrogate() && text.at(size - 2).isHighSurrogate()) return text.right(2);
    return text.right(1);
}
} // namespace

ChatPageExternalContent::ChatPageExternalContent(QQuickItem *parent)
    : ChatPageExternalContent(ChatPageExternalContentServices{}, parent)
{
}

ChatPageExternalContent::ChatPageExternalContent(ChatPageExternalContentServices services, QQuickItem *parent)
    : QQuickItem(parent)
    , m_services(services)
{
}

ChatPageExternalContent::~ChatPageExternalContent() = default;

void ChatPageExternalContent::setController(ChatPageController *controller)
{
    if (m_controller == controller) return;
    m_controller = controller;
    emit controllerChanged();
}

void ChatPageExternalContent::setTextField(QQuickItem *field)
{
    if (m_textField == field) return;
    // The old field has to lose the filter before the pointer moves on, or its events would keep
    // passing through this object.
    if (m_textField) m_textField->removeEventFilter(this);
    m_textField = field;
    // The screen's key listener: every key press reaching the input comes
    // here first, and goes on to the input whatever it did here.
    if (field) field->installEventFilter(this);
    emit textFieldChanged();
}

bool ChatPageExternalContent::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_textField && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        handleKeyPress(key->key(), key->modifiers().toInt(), key->isAutoRepeat());
    }
    // The base class's answer is returned rather than true, which would stop the key from reaching
    // the input.
    return QQuickItem::eventFilter(watched, event);
}

void ChatPageExternalContent::setConversationName(const QString &name)
{
    if (m_conversationName == name) return;
    m_conversationName = name;
    emit conversationNameChanged();
}

void ChatPageExternalContent::setInputMode(const QString &mode)
{
    if (m_inputMode == mode) return;
    m_inputMode = mode;
    emit inputModeChanged();
}

ClipboardService &ChatPageExternalContent::clipboard() const
{
    // Chosen at each call, so the process instance is not touched while a service was handed in.
    return m_services.clipboard ? *m_services.clipboard : ClipboardService::instance();
}

ScreenshotService &ChatPageExternalContent::screenshots() const
{
    return m_services.screenshots ? *m_services.screenshots : ScreenshotService::instance();
}

std::optional<QString> ChatPageExternalContent::dialogConversationName() const
{
    if (m_conversationName.isEmpty()) return std::nullopt;
    return m_conversationName;
}

QString ChatPageExternalContent::inputText() const
{
    return m_textField ? m_textField->property("text").toString() : QString();
}

void ChatPageExternalContent::setInput(const QString &text, int cursor)
{
    if (!m_textField) return;
    // Text first: the cursor position counts in the new text and may lie beyond the end of the old
    // one.
    m_textField->setProperty("text", text);
    m_textField->setProperty("cursorPosition", cursor);
}

void ChatPageExternalContent::handleKeyPress(int key, int modifiers, bool isAutoRepeat)
{
    if (isAutoRepeat) return;
    const auto held = Qt::KeyboardModifiers::fromInt(modifiers);
    // Either modifier is enough, and further ones such as Shift do not prevent the paste.
    if (key == Qt::Key_V && (held & (Qt::ControlModifier | Qt::MetaModifier))) {
        // The task runs at once up to its first suspension, so it reads the input's text within
        // this key event, before the field pastes.
        QCoro::connect(handlePasteFromClipboard(), this, [] {});
        return;
    }
    if (key == Qt::Key_Right) handleArrowRightKey();
}

QCoro::Task<> ChatPageExternalContent::handlePasteFromClipboard()
{
    const QPointer self(this);
    // Read before the input's own paste of the same key press.
    const QString textBefore = inputText();
    try {
        QFuture<QStringList> reading = readClipboardFilePaths(this);
        co_await reading;
        if (!self) co_return;
        // result() needs a result to return; a future that ended without one counts as no files.
        const QStringList paths = reading.resultCount() > 0 ? reading.result() : QStringList();
        // Files win over a picture: the image is only asked for when no local path was found.
        if (!paths.isEmpty()) {
            auto offer = offerFiles(paths, textBefore);
            co_await offer;
            co_return;
        }

        auto readImage = clipboard().getImageFromClipboard();
        const std::optional<QByteArray> image = co_await readImage;
        if (!self || !image || !isMounted()) co_return;
        auto save = clipboard().saveImageBytesToTempFile(*image);
        const std::optional<QString> path = co_await save;
        if (!self || !path || !isMounted()) co_return;
        auto offer = offerFiles({*path}, textBefore);
        // Awaited inside the try block, so an exception from the question or the sending is logged
        // here as well.
        co_await offer;
    } catch (const std::exception &error) {
        Logger::error(u"Failed to paste from clipboard: "_s + errorText(error), kExternalContentTag);
    }
}

void ChatPageExternalContent::restoreTextBeforePaste(const QString &text)
{
    // Skipping equal text leaves the cursor where the user has it; setInput() would move it to the
    // end.
    if (!m_textField || inputText() == text) return;
    setInput(text, int(text.size()));
}

void ChatPageExternalContent::handleArrowRightKey()
{
    if (!m_textField) return;
    const QString text = inputText();
    if (text.isEmpty()) return;
    const int length = int(text.size());
    const int start = m_textField->property("selectionStart").toInt();
    const int end = m_textField->property("selectionEnd").toInt();
    const int cursor = m_textField->property("cursorPosition").toInt();
    // Acts only with nothing selected and the cursor at the very end. "ab" with the cursor at 2
    // becomes "abb" with the cursor at 3; at 1 the key merely moves the cursor. All positions
    // count UTF-16 units, so "a😀" grows from 3 to 5.
    if (cursor != length || start != end) return;
    const QString extended = text + lastCodePoint(text);
    setInput(extended, int(extended.size()));
}

QCoro::Task<> ChatPageExternalContent::offerFiles(QStringList paths, std::optional<QString> restoreText)
{
    const QPointer self(this);
    // Tests whether a text was given, not whether it is empty: a paste into an empty input has to
    // be undone too. Drops and screenshots pass nullopt and leave the input alone.
    if (restoreText) {
        restoreTextBeforePaste(*restoreText);
        if (!isMounted()) co_return;
    }
    auto ask = showSendFilesDialog(this, paths, dialogConversationName());
    const std::optional<QStringList> confirmed = co_await ask;
    if (!self) co_return;
    // Comes before the answer is looked at, so the input is also set back when the user declines.
    if (restoreText) restoreTextBeforePaste(*restoreText);
    // Read after the question, so the files go to the controller set at that moment. The guarded
    // pointer covers one destroyed meanwhile.
    const QPointer controller = m_controller;
    if (!confirmed || !isMounted() || !controller) co_return;
    // Sends the list the dialog returned, which need not equal the paths offered.
    auto send = controller->sendFiles(*confirmed);
    co_await send;
}

QCoro::Task<> ChatPageExternalContent::handleFileDrop(QStringList paths)
{
    if (paths.isEmpty()) co_return;
    auto offer = offerFiles(std::move(paths), std::nullopt);
    co_await offer;
}

void ChatPageExternalContent::setPendingDroppedFiles(const QStringList &paths)
{
    // Replaces paths still waiting; they are not added up.
    m_pendingDroppedFiles = paths;
}

QCoro::Task<> ChatPageExternalContent::handlePendingDroppedFiles()
{
    if (m_pendingDroppedFiles.isEmpty()) co_return;
    // Taken before the question waits: the files are offered once.
    QStringList taken = std::exchange(m_pendingDroppedFiles, QStringList());
    auto offer = handleFileDrop(std::move(taken));
    co_await offer;
}

void ChatPageExternalContent::handleDrop(const QMimeData &drop)
{
    const QPointer self(this);
    // The callback holds a guarded pointer, so paths that arrive after this object is gone are
    // dropped.
    readDroppedFilePaths(drop, this, [self](const QStringList &paths) {
        if (self) self->startFileDrop(paths);
    });
}

void ChatPageExternalContent::handleDroppedUrls(const QList<QUrl> &urls)
{
    const QPointer self(this);
    readDroppedFilePaths(urls, this, [self](const QStringList &paths) {
        if (self) self->startFileDrop(paths);
    });
}

QCoro::Task<> ChatPageExternalContent::handleScreenshot()
{
    ScreenshotService &service = screenshots();
    // A second request during a capture ends here without a message.
    if (service.isBusy() || !isMounted()) co_return;
    const QPointer self(this);
    auto capture = service.captureRegion();
    const ScreenshotResult result = co_await capture;
    if (!self || !isMounted()) co_return;
    switch (result.action()) {
    case ScreenshotAction::send:
        // A capture to be sent but without a path is passed over silently.
        if (result.path()) {
            auto offer = offerFiles({*result.path()}, std::nullopt);
            co_await offer;
        }
        break;
    case ScreenshotAction::error: {
        // Both a missing and an empty message fall back to the general failure text.
        const std::optional<QString> &message = result.message();
        ThemeExtensions::instance().showErrorSnackBar(this, message && !message->isEmpty() ? *message
                                                                                           : kScreenshotFailedText);
        break;
    }
    case ScreenshotAction::copy:
    case ScreenshotAction::save:
    case ScreenshotAction::cancel:
        // The capture layer has copied or saved the picture, or the user cancelled.
        break;
    }
}

void ChatPageExternalContent::handleAtUserFromAvatar(const QVariant &user)
{
    if (!m_controller) return;
    if (!m_controller->atUser(user)) ThemeExtensions::instance().showWarningSnackBar(this, kAlreadyMentionedText);
}

void ChatPageExternalContent::pasteTextToInput(const QString &text)
{
    if (text.isEmpty() || !isMounted()) return;
    // Requested before the focus is set below, so a directly connected screen has already left the
    // voice mode when the input becomes active.
    if (m_inputMode == kVoiceMode) emit inputModeRequested(kKeyboardMode);
    if (!m_textField) return;
    const QString combined = inputText() + text;
    setInput(combined, int(combined.size()));
    m_textField->forceActiveFocus();
}

void ChatPageExternalContent::insertEmoji(const QString &emoji)
{
    if (!m_textField || emoji.isEmpty()) return;
    QString text = inputText();
    bool read = false;
    // If the field has no usable selectionStart, the emoji goes to the front. Otherwise the
    // position is held within the text, so 9 in a text of 5 units becomes 5.
    const int start = m_textField->property("selectionStart").toInt(&read);
    const int at = read ? std::clamp(start, 0, int(text.size())) : 0;
    // A selected range stays: the emoji goes in front of it.
    text.insert(at, emoji);
    // The cursor advances by UTF-16 units: with "bc" selected in "abcd", 😀 gives "a😀bcd" and the
    // cursor at 1 + 2 = 3.
    setInput(text, at + int(emoji.size()));
    m_textField->forceActiveFocus();
}

QCoro::Task<> ChatPageExternalContent::showEmojiPicker()
{
    const QPointer self(this);
    const QPointer field = m_textField;
    int selectionStart = 0;
    int selectionEnd = 0;
    if (field) {
        // Both ends are read before the focus is taken away, as they are needed to restore the
        // selection below.
        selectionStart = field->property("selectionStart").toInt();
        selectionEnd = field->property("selectionEnd").toInt();
        field->setFocus(false);
    }
    if (m_inputMode == kVoiceMode) emit inputModeRequested(kEmojiMode);
    QQmlEngine *engine = qmlEngine(this);
    if (!engine) co_return;
    // This object as parent frees the component if it is destroyed while the sheet is open; the
    // guarded pointer then turns null and deleteLater() is skipped.
    const QPointer component = new QQmlComponent(engine, kEmojiSheetUrl, this);
    // The task is started here but awaited further down, so the selection can be restored while
    // the sheet is open.
    auto sheet = showSimpleBottomSheet(this, component);
    // The input drops its selection with the focus; the emoji goes in front of it.
    if (field && (field->property("selectionStart").toInt() != selectionStart ||
                  field->property("selectionEnd").toInt() != selectionEnd))
        QMetaObject::invokeMethod(field, "select", Q_ARG(int, selectionStart), Q_ARG(int, selectionEnd));
    const QVariant picked = co_await sheet;
    // Released before the mounted check, so leaving the screen does not keep the component until
    // this object dies.
    if (component) component->deleteLater();
    if (!self || !isMounted()) co_return;
    // A null result reads as empty text, which insertEmoji() ignores.
    insertEmoji(picked.toString());
}

void ChatPageExternalContent::toggleEmojiPicker()
{
    QCoro::connect(showEmojiPicker(), this, [] {});
}

void ChatPageExternalContent::startScreenshot()
{
    QCoro::connect(handleScreenshot(), this, [] {});
}

void ChatPageExternalContent::startPendingDroppedFiles()
{
    QCoro::connect(handlePendingDroppedFiles(), this, [] {});
}

void ChatPageExternalContent::startFileDrop(const QStringList &paths)
{
    // handleFileDrop() takes the list by value, so its frame owns a copy after the caller's
    // reference has ended.
    QCoro::connect(handleFileDrop(paths), this, [] {});
}
