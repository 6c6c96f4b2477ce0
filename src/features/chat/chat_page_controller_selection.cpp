// The chat screen controller's multi-select (delete, forward, merged
// forward), the single-message delete, and the group notice and pinned
// message dialogs.
#include "core/navigation/custom_navigator.h"
#include "core/routes/app_routes.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/chat/chat_page_controller.h"
#include "features/chat/chat_provider.h"
#include "features/chat/widgets/media_preview/media_preview_launcher.h"
#include "shared/constants/theme_extensions.h"
#include "shared/utils/dialog_utils.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
const auto kSelectionTag = u"ChatPage"_s;
const auto kDeleteFailedText = u"删除消息失败，请稍后重试"_s;
const auto kNoticeDialogUrl = u"qrc:/Brevant/features/chat/GroupNoticeDialog.qml"_s;
const auto kPinnedDialogUrl = u"qrc:/Brevant/features/chat/PinnedMessageDialog.qml"_s;
// What the pinned message dialog closes with for "预览".
const auto kPreviewChoice = u"preview"_s;

ConfirmDialogOptions deleteDialogOptions()
{
    return {.cancelText = u"取消"_s, .confirmText = u"删除"_s};
}
} // namespace

// Walks the open messages rather than the id set, so the result has the order of openMessages(),
// and a selected id with no open message drops out. The result can therefore be shorter than
// m_selectedMessageIds.
QList<MessageModel> ChatPageController::selectedMessages() const
{
    QList<MessageModel> selected;
    if (m_selectedMessageIds.isEmpty()) return selected;
    for (const MessageModel &message : openMessages())
        if (m_selectedMessageIds.contains(message.objectId)) selected.append(message);
    return selected;
}

void ChatPageController::enterMultiSelectMode(const MessageModel &message)
{
    m_isMultiSelectMode = true;
    // A message without an id still opens the mode, with nothing added to the selection.
    if (!message.objectId.isEmpty()) m_selectedMessageIds.insert(message.objectId);
    if (m_textField) m_textField->setFocus(false);
    notifyListeners();
}

void ChatPageController::toggleMessageSelection(const QString &id)
{
    if (id.isEmpty()) return;
    // remove() returns false when the id was not in the set, which is the case where it has to be
    // added. One call thus both tests and deselects.
    if (!m_selectedMessageIds.remove(id)) m_selectedMessageIds.insert(id);
    notifyListeners();
}

void ChatPageController::exitMultiSelectMode()
{
    // Leaves without notifying when there is nothing to reset. A selection without the mode still
    // counts as something to clear, since toggleMessageSelection() does not look at the mode.
    if (!m_isMultiSelectMode && m_selectedMessageIds.isEmpty()) return;
    m_isMultiSelectMode = false;
    m_selectedMessageIds.clear();
    notifyListeners();
}

QCoro::Task<> ChatPageController::deleteSelectedMessages()
{
    QStringList ids;
    for (const MessageModel &message : selectedMessages())
        ids.append(message.objectId);
    // Also reached when ids are selected but none of them belongs to an open message any more.
    if (ids.isEmpty()) {
        showError(u"请先选择要删除的消息"_s);
        co_return;
    }
    // Both texts take their count from ids, the list that is really sent, not from the selection
    // set. They are built before the question, so a selection changed meanwhile does not alter
    // them.
    const QString question = u"确定删除选中的 %1 条消息吗？删除后仅自己不可见。"_s.arg(ids.size());
    const QString deletedText = u"已删除 %1 条消息"_s.arg(ids.size());
    auto remove = confirmAndDelete(ids, question, deletedText, true);
    co_await remove;
}

// Shares confirmAndDelete() with the multi-select, but passes false for endsMultiSelect, so a
// selection in progress survives this deletion.
QCoro::Task<> ChatPageController::deleteMessage(MessageModel message)
{
    const QStringList ids{message.objectId};
    const QString question = u"确定删除这条消息吗？删除后仅自己不可见。"_s;
    const QString deletedText = u"已删除"_s;
    auto remove = confirmAndDelete(ids, question, deletedText, false);
    co_await remove;
}

// Asks, deletes, then reports. The parameters are taken by value because they must live in the
// coroutine's frame across both waits, when the caller's objects may be gone.
QCoro::Task<> ChatPageController::confirmAndDelete(QStringList ids, QString question, QString deletedText,
                                                   bool endsMultiSelect)
{
    const QPointer store = m_chatProvider;
    if (!store) co_return;
    const QPointer self(this);
    // Generation and conversation id are taken before the first wait: the deletion goes to the
    // conversation the question was about, even if m_conversationId changes while the dialog is
    // open.
    const quint64 generation = m_generation;
    const QString conversationId = m_conversationId;
    const ConfirmDialogOptions options = deleteDialogOptions();
    auto ask = DialogUtils::showConfirm(this, u"删除消息"_s, question, options);
    const std::optional<bool> confirmed = co_await ask;
    // Comparing the optional with true ends the call for a "no" and for a dialog that gave no
    // answer alike.
    if (!self || !store || confirmed != true) co_return;

    auto remove = store->deleteMessages(conversationId, ids);
    const bool deleted = co_await remove;
    // Once the screen has moved on, neither the error nor the success text is shown and the
    // selection is left alone. The deletion itself has already run by then.
    if (!self || !stillShows(generation)) co_return;
    if (!deleted) {
        showError(kDeleteFailedText);
        co_return;
    }
    // Reached only after a successful deletion, so a failed one keeps the selection for another
    // try.
    if (endsMultiSelect) exitMultiSelectMode();
    if (isMounted()) ThemeExtensions::instance().showSuccessSnackBar(this, deletedText);
}

QCoro::Task<> ChatPageController::forwardSelectedMessages()
{
    auto forward = forwardSelection(false);
    co_await forward;
}

QCoro::Task<> ChatPageController::mergeForwardSelectedMessages()
{
    auto forward = forwardSelection(true);
    co_await forward;
}

// Passes the selected messages to the selection route as arguments and waits for its result. The
// messages are copied into the arguments before the wait, so later changes to the selection do not
// reach the route.
QCoro::Task<> ChatPageController::forwardSelection(bool merged)
{
    const QList<MessageModel> selected = selectedMessages();
    if (selected.isEmpty()) {
        showError(u"请先选择要转发的消息"_s);
        co_return;
    }
    QVariantList messages;
    for (const MessageModel &message : selected)
        messages.append(QVariant::fromValue(message));
    QVariantMap arguments;
    // The argument keys differ by mode: merged forwarding uses "mergeForwardMessages" with a
    // title, plain forwarding uses "messages" alone.
    if (merged) {
        arguments.insert(u"mergeForwardMessages"_s, messages);
        arguments.insert(u"mergeForwardTitle"_s, buildChatRecordTitle());
    } else {
        arguments.insert(u"messages"_s, messages);
    }
    const QPointer self(this);
    auto picker = CustomNavigator::of().pushNamed(AppRoutes::forwardSelection(), arguments);
    const QVariant forwarded = co_await picker;
    // Backing out keeps the selection.
    if (self && forwarded == QVariant(true) && isMounted()) exitMultiSelectMode();
}

// A group gets a fixed title. Otherwise both names are needed: user "A" and peer "B" give
// "A和B的聊天记录", while a missing or empty name on either side gives the plain "聊天记录".
QString ChatPageController::buildChatRecordTitle() const
{
    if (m_conversation && m_conversation->info.type == "group"_L1) return u"群聊的聊天记录"_s;
    // toUser decides as soon as it is present, even with an empty nickname. The conversation's own
    // nickname counts only without a toUser.
    const QString peer = m_conversation && m_conversation->toUser ? m_conversation->toUser->nickname
                         : m_conversation                         ? m_conversation->nickname.value_or(QString())
                                                                  : QString();
    const QString me = m_currentUser ? m_currentUser->nickname : QString();
    if (!peer.isEmpty() && !me.isEmpty()) return me + u"和"_s + peer + u"的聊天记录"_s;
    return u"聊天记录"_s;
}

QCoro::Task<> ChatPageController::showNoticeDialog(ConversationNotice notice,
                                                   std::function<void(const QString &)> onRead)
{
    QQmlEngine *engine = qmlEngine(this);
    if (!isMounted() || !engine) co_return;
    const QPointer self(this);
    const QVariantMap properties{{u"text"_s, notice.text},
                                 {u"noticeId"_s, notice.objectId},
                                 {u"controller"_s, QVariant::fromValue(static_cast<QObject *>(this))}};
    // The route builds its content before showDialog() returns; the component is not needed after that.
    auto builder = std::make_unique<QQmlComponent>(engine, QUrl(kNoticeDialogUrl));
    QCoro::Task<QVariant> shown = DialogUtils::showDialog(this, builder.get(), true, properties);
    builder.reset();
    // A dialog dismissed without a result yields a null variant, whose text is empty. The isNull()
    // test keeps that from matching a notice whose own id is empty, which would call onRead for an
    // unread notice.
    const QVariant closedWith = co_await std::move(shown);
    // It closes with the notice's id once the read mark is saved.
    if (!self || closedWith.toString() != notice.objectId || closedWith.isNull()) co_return;
    if (onRead) onRead(notice.objectId);
}

void ChatPageController::markNoticeRead(const QString &noticeId)
{
    // One save at a time. A QCoro task runs at once up to its first suspension, so
    // saveNoticeRead() has set the flag before this method returns and a second click ends here.
    if (m_isSavingNoticeRead) return;
    QCoro::connect(saveNoticeRead(noticeId), this, [] {});
}

QCoro::Task<> ChatPageController::saveNoticeRead(QString noticeId)
{
    if (!isMounted()) co_return;
    // Set after the mounted check, so that early return cannot leave the flag on. From here the
    // code runs through to the reset below, on success as on failure, unless the object is gone.
    m_isSavingNoticeRead = true;
    emit changed();
    const QPointer self(this);
    const quint64 generation = m_generation;
    const QPointer store = m_chatProvider;
    bool saved = false;
    try {
        // Thrown into the handler below so that a missing store or conversation is logged and
        // resets the flag the same way as a failed request.
        if (!store || !m_conversation) throw std::runtime_error("聊天服务不可用");
        const QJsonObject settings{{u"readNoticeId"_s, noticeId}};
        const QString recordId = m_conversation->objectId;
        auto save = store->updateConversationSetting(recordId, settings);
        saved = co_await save;
        if (!saved) Logger::error(u"更新公告已读状态失败: 服务器未接受"_s, kSelectionTag);
    } catch (const std::exception &error) {
        Logger::error(u"更新公告已读状态失败: "_s + errorText(error), kSelectionTag);
    }
    if (!self) co_return;
    // Reset before the check on the conversation: the flag belongs to the controller, and left on
    // it would block markNoticeRead() for later notices too.
    m_isSavingNoticeRead = false;
    emit changed();
    if (!saved || !stillShows(generation) || !m_conversation) co_return;
    // The mark is set on a copy of the conversation as it is now, not as it was before the wait,
    // so other changes made meanwhile are kept.
    ConversationModel read = *m_conversation;
    read.readNoticeId = noticeId;
    setConversation(read);
    emit noticeReadSaved(noticeId);
}

// Turns message content into what the dialog shows: "lines" and "canPreview" are set for any type,
// "image" or "video" only for their own. A song gives three lines: the kind, the title and the
// artist.
QVariantMap ChatPageController::pinnedMessageBody(const QJsonObject &content)
{
    const auto text = [&content](const char *key) { return content.value(QLatin1StringView(key)).toString(); };
    QString kind = text("type");
    // Content without a type, or with one that is not a string, is treated as text.
    if (kind.isEmpty()) kind = u"text"_s;
    QStringList lines;
    QVariantMap body;
    if (kind == "text"_L1) {
        lines = {text("text")};
    } else if (kind == "image"_L1) {
        lines = {u"图片消息"_s};
        body.insert(u"image"_s, text("url"));
    } else if (kind == "video"_L1) {
        lines = {u"视频消息"_s};
        body.insert(u"video"_s, true);
    } else if (kind == "audio"_L1) {
        lines = {u"语音消息"_s};
    } else if (kind == "file"_L1) {
        lines = {u"文件: "_s + text("fileName")};
    } else if (kind == "music"_L1) {
        lines = {u"音乐消息"_s, u"歌曲: "_s + text("title"), u"歌手: "_s + text("artist")};
    } else {
        lines = {u"未知消息类型"_s};
    }
    body.insert(u"lines"_s, lines);
    const QStringList media{u"image"_s, u"video"_s, u"audio"_s, u"file"_s, u"music"_s};
    // Text and unknown types offer no preview. Audio, file and music do, although they add no
    // picture entry to the body.
    body.insert(u"canPreview"_s, media.contains(kind));
    return body;
}

QCoro::Task<> ChatPageController::showPinnedMessageDialog(MessageModel message)
{
    QQmlEngine *engine = qmlEngine(this);
    if (!isMounted() || !engine) co_return;
    const QPointer self(this);
    auto builder = std::make_unique<QQmlComponent>(engine, QUrl(kPinnedDialogUrl));
    const QVariantMap properties{{u"pinned"_s, pinnedMessageBody(message.content)}};
    QCoro::Task<QVariant> shown = DialogUtils::showDialog(this, builder.get(), true, properties);
    builder.reset();
    const QVariant choice = co_await std::move(shown);
    // A dismissed dialog gives a null variant, which reads as empty text and so never equals the
    // preview choice.
    if (!self || choice.toString() != kPreviewChoice || !isMounted()) co_return;
    previewMediaMessage(message);
}

void ChatPageController::previewMediaMessage(const MessageModel &message)
{
    MediaPreviewLauncher::openMessages(this, {message});
}
