#pragma once

#include "core/models/conversation_model.h"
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

// A mention held while the user types it: the user and the text it put
// into the field ("@nickname ").
struct AtMention
{
    UserModel user;
    QString text;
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

public:
    using ListenerId = quint64;

    // The longest text message, in UTF-16 code units.
    static constexpr qsizetype kMaxTextLength = 2048;
    // The list counts as at its newest end within this distance.
    static constexpr qreal kBottomTolerance = 2.0;
    // A compensation smaller than this is not worth a jump.
    static constexpr qreal kCompensationThreshold = 0.5;
    static constexpr std::chrono::milliseconds kScrollToBottomDuration{100};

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

    // What QML calls: each runs on without being awaited.
    Q_INVOKABLE void startInit();
    Q_INVOKABLE void requestMoreMessages();
    Q_INVOKABLE void send();
    Q_INVOKABLE void setQmlQuoteTarget(const QVariant &message);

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

signals:
    void changed();
    void textFieldChanged();
    void messageListChanged();

private:
    QVariant qmlConversation() const;
    void setQmlConversation(const QVariant &conversation);
    QVariant qmlToUser() const;
    QVariant qmlQuoteTarget() const;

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

    void startListeningToNewMessages();
    void stopListeningToNewMessages();
    void onChatProviderChanged();
    bool isScrollAtBottom() const;
    void compensateScrollForNewMessages();
    void stopScrollAnimation();

    QString inputText() const;
    void clearInput();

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
    bool m_shrinkWrapMessageList = true;
    bool m_messageListLayoutResolved = false;

    QPointer<QPropertyAnimation> m_scrollAnimation;
    // Moves on with every conversation set and at dispose: work that began
    // under an earlier value no longer touches the screen.
    quint64 m_generation = 0;
    bool m_disposed = false;
};
