#pragma once

#include "core/models/conversation_model.h"
#include "core/models/conversation_notice.h"
#include "core/models/message_model.h"
#include "core/models/user_model.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CallStateProvider;
class ChatProvider;
class FileApi;
class FileManager;
class FilePickerService;
class MediaMessageService;
class MediaService;
class MessageListModel;
class PermissionManager;
class QPropertyAnimation;
class UserService;
struct CallSession;
struct MFile;
struct PickedLocation;
namespace CallEnums {
enum class CallType;
}

Q_MOC_INCLUDE("features/chat/chat_provider.h")
Q_MOC_INCLUDE("features/chat/message_list_model.h")

// A mention held beside the input text: the mentioned user (for everybody,
// the user "all" named "所有人"), the text it put into the field ("@" and the
// nickname at the time) and where that text was put.
struct AtMention
{
    UserModel user;
    QString text;
    int start = 0;
};

// What the controller reaches outside the view tree; tests hand in their own.
struct ChatPageControllerServices
{
    UserService *users = nullptr;
    MediaService *media = nullptr;
    // Makes the page's own media sender, owned by `owner`; none: the page sends no files.
    std::function<MediaMessageService *(QObject *owner)> makeMediaMessages;
    // Attachments, voice notes and calls; none: the process instance (the
    // call state: the one of the page's view tree).
    PermissionManager *permissions = nullptr;
    FilePickerService *filePicker = nullptr;
    FileApi *fileApi = nullptr;
    FileManager *files = nullptr;
    CallStateProvider *callState = nullptr;

    static ChatPageControllerServices process();
};

// The controller of one open conversation screen. Placed inside the chat
// page, it finds the chat store and the session state above the page, and
// holds what the screen needs beyond the store: the open conversation and
// its peer, the quoted message, the mentions being typed, the multi-select
// selection, the recording flag, and the message list's scroll state with
// the count of messages that arrived while the user read older ones.
//
// The page hands it its input field (`textField`, a text input whose "text"
// it reads and clears) and its message list (`messageList`, the ListView of
// the store's rows, laid out bottom to top: offsets are measured from the
// newest end, see ReversedListScroll). The screen, the input bar, the
// recording mask and the list redraw from its properties (NOTIFY changed) or
// register ordered callbacks with addListener().
//
// Every step that waits checks afterwards that the controller still stands,
// was not disposed, and still shows the conversation it started for.
class ChatPageController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *textField READ textField WRITE setTextField NOTIFY textFieldChanged)
    Q_PROPERTY(QQuickItem *messageList READ messageList WRITE setMessageList NOTIFY messageListChanged)
    Q_PROPERTY(QVariant conversation READ qmlConversation WRITE setQmlConversation NOTIFY changed)
    Q_PROPERTY(QString conversationId READ conversationId NOTIFY changed)
    Q_PROPERTY(QString toUserId READ toUserId NOTIFY changed)
    Q_PROPERTY(QVariant toUser READ qmlToUser NOTIFY changed)
    Q_PROPERTY(bool showScrollToBottom READ showScrollToBottom NOTIFY changed)
    Q_PROPERTY(int newMessageCount READ newMessageCount NOTIFY changed)
    Q_PROPERTY(bool suppressAutoScroll READ suppressAutoScroll WRITE setSuppressAutoScroll NOTIFY changed)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY changed)
    Q_PROPERTY(QVariant quoteTarget READ qmlQuoteTarget NOTIFY changed)
    Q_PROPERTY(bool isMultiSelectMode READ isMultiSelectMode NOTIFY changed)
    Q_PROPERTY(bool shrinkWrapMessageList READ shrinkWrapMessageList NOTIFY changed)
    // The held mentions, in order: {"user" (UserModel), "text", "start"}.
    Q_PROPERTY(QVariantList atMentions READ qmlAtMentions NOTIFY changed)
    Q_PROPERTY(bool isSelectingAtUsers READ isSelectingAtUsers NOTIFY changed)
    Q_PROPERTY(int selectedMessageCount READ selectedMessageCount NOTIFY changed)
    // While the group notice dialog saves its "已读".
    Q_PROPERTY(bool isSavingNoticeRead READ isSavingNoticeRead NOTIFY changed)
    // The message list's rows: the open conversation's messages (the store's
    // rows), their senders (user id → UserModel, from the cached member list),
    // the pinned messages ({"message", "preview"}, newest first) and the
    // selection (id → true). Renewed at every change of the store.
    Q_PROPERTY(MessageListModel *messageRows READ messageRows NOTIFY storeChanged)
    Q_PROPERTY(QVariantMap senders READ qmlSenders NOTIFY storeChanged)
    Q_PROPERTY(QVariantList pinnedMessages READ qmlPinnedMessages NOTIFY storeChanged)
    Q_PROPERTY(QVariantMap selectedMessageIds READ qmlSelectedMessageIds NOTIFY changed)

public:
    using ListenerId = quint64;

    // The longest text message, in UTF-16 code units.
    static constexpr qsizetype kMaxTextLength = 2048;
    // The list counts as at its newest end within this distance.
    static constexpr qreal kBottomTolerance = 2.0;
    // A compensation smaller than this is not worth a jump.
    static constexpr qreal kCompensationThreshold = 0.5;
    static constexpr std::chrono::milliseconds kScrollToBottomDuration{100};
    // A first page of at most this many messages starts shrink-wrapped from the top.
    static constexpr int kShrinkWrapMaxMessages = 8;

    explicit ChatPageController(QQuickItem *parent = nullptr);
    ChatPageController(ChatPageControllerServices services, QQuickItem *parent = nullptr);
    ~ChatPageController() override;

    QQuickItem *textField() const { return m_textField; }
    void setTextField(QQuickItem *field);
    QQuickItem *messageList() const { return m_messageList; }
    void setMessageList(QQuickItem *list);

    const std::optional<ConversationModel> &conversation() const { return m_conversation; }
    // Empties the held mentions (telling the listeners) when there are any.
    void setConversation(const std::optional<ConversationModel> &conversation);
    const QString &conversationId() const { return m_conversationId; }
    const QString &toUserId() const { return m_toUserId; }
    const std::optional<UserModel> &toUser() const { return m_toUser; }
    const std::optional<UserModel> &currentUser() const { return m_currentUser; }
    bool showScrollToBottom() const { return m_showScrollToBottom; }
    int newMessageCount() const { return m_newMessageCount; }
    bool suppressAutoScroll() const { return m_suppressAutoScroll; }
    void setSuppressAutoScroll(bool suppress);
    bool isRecording() const { return m_isRecording; }
    const std::optional<MessageModel> &quoteTarget() const { return m_quoteTarget; }
    bool isMultiSelectMode() const { return m_isMultiSelectMode; }
    bool shrinkWrapMessageList() const { return m_shrinkWrapMessageList; }
    const QList<UserModel> &groupMembers() const { return m_groupMembers; }
    // The page's own media sender; null when it was made without one.
    MediaMessageService *mediaMessageService() const { return m_mediaMessageService; }
    // The ids of the held mentions, in order.
    QStringList atUserIds() const;
    const QList<AtMention> &atMentions() const { return m_atMentions; }
    bool isSelectingAtUsers() const { return m_isSelectingAtUsers; }

    // Reads the chat store and the user, finds the peer of a one-to-one
    // conversation or loads a group's members, follows the store and jumps
    // to the newest end. A failure is shown as "初始化失败: …" and skips the
    // rest; the screen stays usable.
    QCoro::Task<> init();
    // Stops following the store and releases the voice recorder; later
    // results change nothing.
    Q_INVOKABLE void dispose();

    // Callbacks called in the order they were added at every change the
    // screen redraws for.
    ListenerId addListener(std::function<void()> callback);
    void removeListener(ListenerId id);

    // Whether the message list is laid out shrink-wrapped from the top: at
    // the first call, when it holds 8 messages or fewer; after every call's
    // next frame, whether all of them fit (then the listeners run when that
    // changed).
    Q_INVOKABLE bool resolveMessageListLayout(int count);

    // The next page of older messages, when the user moves toward them and
    // there is one to load from a confirmed message.
    QCoro::Task<> loadMoreMessages();
    // To the newest end: animated over 100 ms, or at once. Resets the count.
    Q_INVOKABLE void scrollToBottom(bool animate = true);
    // Sends the trimmed input as a text message (with its quote and mentions).
    QCoro::Task<> sendMessage();
    void setQuoteTarget(const MessageModel &message);
    Q_INVOKABLE void clearQuoteTarget();
    // The group's members without the user; empty outside a group.
    QCoro::Task<> loadGroupMembers();

    // Mentions. The input field's text changes reach
    // handleInputTextChanged() by themselves once the field is set: mentions
    // whose text left the input are dropped, and an "@" typed into a group
    // conversation's input (the text grew by exactly that one character)
    // opens the member picker, whose choice replaces that "@".
    Q_INVOKABLE void handleInputTextChanged();
    // Opens the member picker "/user-selection" (one at a time) with the
    // group's members and "所有人"; the picked users are inserted as mentions,
    // over the "@" at `replaceIndex` when it still stands there. Afterwards
    // the keyboard is handed back (onActivateKeyboard).
    QCoro::Task<> enterAtUserMode(std::optional<int> replaceIndex = std::nullopt);
    // Inserts "@nickname " for each user not mentioned yet: over the pending
    // "@", else at the end (`appendAtEnd`, or while a range is selected), else
    // at the cursor; the cursor follows the inserted text.
    void selectAtUsers(const QList<UserModel> &users, bool appendAtEnd = false);
    // Mentions a group member at the end of the text; false in a one-to-one
    // conversation, for the user, for a user without id or one already mentioned.
    bool atUser(const UserModel &user);
    // Drops the user's mention with its text and one blank behind it.
    void removeAtUser(const UserModel &user);
    // Called after the picker closes and after a mention from an avatar: the
    // screen switches the input bar to the keyboard and focuses the field.
    void setOnActivateKeyboard(std::function<void()> callback) { m_onActivateKeyboard = std::move(callback); }

    // Multi-select: the chosen messages of the open conversation, which the
    // user deletes or forwards (one by one, or merged into one chat record).
    // The selection, in the store's order (newest first); ids of messages no
    // longer held, or of another conversation, are left out.
    QList<MessageModel> selectedMessages() const;
    int selectedMessageCount() const { return int(m_selectedMessageIds.size()); }
    Q_INVOKABLE bool isMessageSelected(const QString &id) const { return m_selectedMessageIds.contains(id); }
    void enterMultiSelectMode(const MessageModel &message);
    Q_INVOKABLE void toggleMessageSelection(const QString &id);
    Q_INVOKABLE void exitMultiSelectMode();
    // Asks ("删除消息"), then deletes the selection for the user; the mode ends on success.
    QCoro::Task<> deleteSelectedMessages();
    // The forward picker with the selection; the mode ends when it forwarded.
    QCoro::Task<> forwardSelectedMessages();
    QCoro::Task<> mergeForwardSelectedMessages();
    // Asks, then deletes one message for the user.
    QCoro::Task<> deleteMessage(MessageModel message);
    // The title of a merged forward: "群聊的聊天记录", "<me>和<peer>的聊天记录" or "聊天记录".
    QString buildChatRecordTitle() const;

    // The group notice ("群公告") with "取消" and "已读"; "已读" saves the
    // notice as read, then closes the dialog and hands its id to `onRead`.
    QCoro::Task<> showNoticeDialog(ConversationNotice notice, std::function<void(const QString &)> onRead);
    bool isSavingNoticeRead() const { return m_isSavingNoticeRead; }
    // The notice dialog's "已读": one save at a time.
    Q_INVOKABLE void markNoticeRead(const QString &noticeId);
    // A pinned message ("置顶消息"): its content in short, and "预览" for media.
    QCoro::Task<> showPinnedMessageDialog(MessageModel message);
    // The media gallery on that one message.
    void previewMediaMessage(const MessageModel &message);
    // What the pinned message dialog shows of `content`: {"lines" (texts),
    // "image" (a picture's address), "video" (true for a video), "canPreview"}.
    static QVariantMap pinnedMessageBody(const QJsonObject &content);

    // What QML calls: each runs on without being awaited.
    Q_INVOKABLE void startInit();
    Q_INVOKABLE void requestMoreMessages();
    Q_INVOKABLE void send();
    Q_INVOKABLE void setQmlQuoteTarget(const QVariant &message);
    // The input bar's "@" button.
    Q_INVOKABLE void startAtUserMode();
    Q_INVOKABLE bool atUser(const QVariant &user);
    Q_INVOKABLE void removeAtUser(const QVariant &user);
    // The member picker's callback: the picked users (UserModel values).
    Q_INVOKABLE void selectPickedUsers(const QVariant &users);

    // What a quote carries of the quoted message.
    static QJsonObject buildQuoteSnapshot(const MessageModel &message);
    // The number of messages newer than `anchor` in a newest-first list; 1
    // when the anchor is no longer there.
    static int countMessagesNewerThan(const QList<MessageModel> &messages, const MessageModel &anchor);

    // Attachments, voice notes, locations, contact cards and calls.
    // The "more" sheet over `context`: eight cells, each closes the sheet and
    // then runs its action, which this task awaits.
    QCoro::Task<> showMoreMenu(QQuickItem *context);
    // One message per existing file, of the kind its extension gives; a
    // missing path is skipped, a failure shown and the next file still sent.
    QCoro::Task<> sendFiles(QStringList paths);
    // "file" becomes the kind of the file's extension.
    QCoro::Task<> sendMediaMessage(QString kind, MFile file);
    QCoro::Task<> sendMediaMessages(QString kind, QList<MFile> files);
    void showRecordingMaskImmediately();
    QCoro::Task<> startRecording();
    QCoro::Task<> stopRecording();
    QCoro::Task<> cancelRecording();
    QCoro::Task<> sendAudioMessage();
    // The record button: the microphone permission, then the mask, then the recorder.
    QCoro::Task<> recordWithPermission();
    QCoro::Task<> selectLocation();
    QCoro::Task<> sendLocationMessage(PickedLocation location);
    QCoro::Task<> selectContacts();
    QCoro::Task<> sendUserMessage(UserModel user);
    // What QML calls, run on without being awaited.
    Q_INVOKABLE void openMoreMenu(QQuickItem *context);
    Q_INVOKABLE void beginRecording();
    // The record button's stop: stop, then send the note.
    Q_INVOKABLE void finishRecording();
    // The mask's cancel: stop, then discard the note.
    Q_INVOKABLE void discardRecording();

    // The message list.
    // The rows of the open conversation; null before init() found the store.
    MessageListModel *messageRows() const;
    // The operations of a row's menu: multi-select starting with the message, and its deletion.
    Q_INVOKABLE void enterMultiSelectWith(const QVariant &message);
    Q_INVOKABLE void deleteMessageOfRow(const QVariant &message);

    // The views over the list and the bottom bar (new-messages button,
    // multi-select bar): what their taps run, without being awaited.
    // Hides the new-messages button; the screen calls it with scrollToBottom().
    Q_INVOKABLE void hideScrollToBottom();
    Q_INVOKABLE void startForwardSelectedMessages();
    Q_INVOKABLE void startMergeForwardSelectedMessages();
    Q_INVOKABLE void startDeleteSelectedMessages();

signals:
    void changed();
    // Every change of the chat store, once init() found it.
    void storeChanged();
    void textFieldChanged();
    void messageListChanged();
    // The notice dialog closes on it.
    void noticeReadSaved(const QString &noticeId);

private:
    QVariant qmlConversation() const;
    void setQmlConversation(const QVariant &conversation);
    QVariant qmlToUser() const;
    QVariant qmlQuoteTarget() const;
    QVariantList qmlAtMentions() const;
    QVariantMap qmlSenders() const;
    QVariantList qmlPinnedMessages() const;
    QVariantMap qmlSelectedMessageIds() const;

    void notifyListeners();
    bool isMounted() const { return window() != nullptr; }
    void showError(const QString &text);
    // The open conversation's messages, newest first; empty when none.
    QList<MessageModel> openMessages() const;
    // The peer's id of a one-to-one conversation: the first member who is
    // not the user; empty otherwise.
    QString peerIdFromMembers() const;
    // Whether work that started under `generation` may still change the screen.
    bool stillShows(quint64 generation) const;
    QCoro::Task<> runInit(quint64 generation);
    // Asks "删除消息" with `question`, then deletes `ids` for the user and says `deletedText`.
    QCoro::Task<> confirmAndDelete(QStringList ids, QString question, QString deletedText, bool endsMultiSelect);
    // The forward picker with the selection, one by one or merged.
    QCoro::Task<> forwardSelection(bool merged);
    QCoro::Task<> saveNoticeRead(QString noticeId);

    void startListeningToNewMessages();
    void stopListeningToNewMessages();
    void onChatProviderChanged();
    bool isScrollAtBottom() const;
    void compensateScrollForNewMessages();
    void stopScrollAnimation();

    QString inputText() const;
    void clearInput();
    // Replaces the field's text and puts the collapsed cursor at `cursor`.
    void setInput(const QString &text, int cursor);
    // The field's selection; start and end -1 when it has none.
    std::pair<int, int> inputSelection() const;
    void syncAtMentionsWithText(const QString &text);
    void handleAtCharTyped(const QString &text);
    static int commonPrefixLength(const QString &a, const QString &b);

    // Attachments, voice notes, locations, contact cards and calls.
    PermissionManager &permissions() const;
    FilePickerService &filePicker() const;
    FileApi &fileApi() const;
    FileManager &files() const;
    CallStateProvider *callState() const;
    QString currentUserId() const;
    // Sets the recording flag and calls the callbacks.
    void setRecording(bool recording);
    QCoro::Task<> runMoreMenuAction(QString action);
    QCoro::Task<> pickAndSend(QString kind);
    QCoro::Task<> uploadAndSendAudio();
    QCoro::Task<> startCall(CallEnums::CallType callType);
    QCoro::Task<> startSingleCall(CallEnums::CallType callType, QPointer<CallStateProvider> calls);
    QCoro::Task<> startGroupCall(CallEnums::CallType callType, QPointer<CallStateProvider> calls);
    QCoro::Task<bool> checkAndRequestCallPermissions(CallEnums::CallType callType);

    ChatPageControllerServices m_services;
    MediaMessageService *m_mediaMessageService = nullptr;
    QPointer<QQuickItem> m_textField;
    QMetaObject::Connection m_textFieldConnection;
    QPointer<QQuickItem> m_messageList;
    QList<std::pair<ListenerId, std::function<void()>>> m_listeners;
    ListenerId m_nextListenerId = 1;

    std::optional<ConversationModel> m_conversation;
    QString m_conversationId;
    QString m_toUserId;
    std::optional<UserModel> m_currentUser;
    std::optional<UserModel> m_toUser;
    QPointer<ChatProvider> m_chatProvider;
    QMetaObject::Connection m_storeConnection;
    // The message list follows every change of the store.
    QMetaObject::Connection m_storeRelay;
    bool m_isListeningToNewMessages = false;
    bool m_showScrollToBottom = false;
    std::optional<MessageModel> m_lastNewestMessage;
    qreal m_lastLoadMoreOffset = 0;
    int m_newMessageCount = 0;
    bool m_suppressAutoScroll = false;
    bool m_isRecording = false;

    // Mentions.
    bool m_isSelectingAtUsers = false;
    QList<AtMention> m_atMentions;
    QList<UserModel> m_groupMembers;
    std::optional<int> m_pendingReplaceIndex;
    std::optional<QString> m_lastInputText;
    std::function<void()> m_onActivateKeyboard;

    std::optional<MessageModel> m_quoteTarget;
    bool m_isMultiSelectMode = false;
    QSet<QString> m_selectedMessageIds;
    bool m_isSavingNoticeRead = false;
    bool m_shrinkWrapMessageList = true;
    bool m_messageListLayoutResolved = false;

    QPointer<QPropertyAnimation> m_scrollAnimation;
    // Moves on with every conversation set and at dispose: work that began
    // under an earlier value no longer touches the screen.
    quint64 m_generation = 0;
    bool m_disposed = false;
};
