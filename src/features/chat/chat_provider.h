#pragma once

#include "core/models/conversation_model.h"
#include "core/models/message_model.h"
#include "core/services/communication_service.h"
#include "core/utils/app_lifecycle_state.h"
#include "features/chat/chat_error.h"
#include "features/chat/message_service.h"
#include "platform/window_manager.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppBadgeService;
class ConversationApi;
class ConversationListModel;
class ConversationService;
class MessageApi;
class MessageListModel;
class MessageNotificationService;
class MessageStateManager;
class MessageTransferProgressNotifier;
class QTimer;
class ReadCountsNotifier;
class ReadMessageStore;
class UserService;
class WebSocketService;
template <typename T>
class SharedResult;

struct ChatProviderTimings
{
    // The store notifies on this beat even when nothing arrived, so that views redraw.
    std::chrono::milliseconds refreshInterval = std::chrono::seconds(30);
    MessageServiceTimings messages;
    // How often the main window is asked whether it is minimised or hidden:
    // a missed window event is caught up within this time.
    std::chrono::milliseconds windowCheckInterval = std::chrono::seconds(2);
    // After a focus or restore event, the window is asked again this much
    // later, once its state has settled.
    std::chrono::milliseconds windowVerifyDelay = std::chrono::milliseconds(100);
    // Messages of conversations other than the open one are told to the views
    // at most once in this time.
    std::chrono::milliseconds incomingNotifyDelay = std::chrono::milliseconds(100);
};

// The app-wide chat store: the signed-in user's conversations and the loaded
// messages of each, refilled from the server after every start. Sign-out
// empties it.
class ChatProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int minuteTick READ minuteTick NOTIFY minuteTickChanged)
    // Raised by every notifyCacheStatusChanged(); 0 at start.
    Q_PROPERTY(int cacheStatusCounter READ cacheStatusCounter NOTIFY cacheStatusChanged)

public:
    using Timings = ChatProviderTimings;

    // Over ConversationApi::instance(), MessageApi::instance() and the
    // process's WebSocket.
    explicit ChatProvider(QObject *parent = nullptr);
    // Without a WebSocket: messages wait in the failed-message queue.
    explicit ChatProvider(ConversationApi &conversationApi, MessageApi &messageApi, QObject *parent = nullptr);
    ChatProvider(ConversationApi &conversationApi, MessageApi &messageApi, Timings timings, QObject *parent = nullptr);
    // Sends over `transport` once initMessageListeners attached it.
    ChatProvider(ConversationApi &conversationApi, MessageApi &messageApi, Timings timings, WebSocketService *transport,
                 QObject *parent = nullptr);
    ~ChatProvider() override;

    // The conversations in display order (see ConversationService::sortConversations).
    const QList<ConversationModel> &conversations() const { return m_conversations; }
    // The same list as rows for the views: each change is a move or a
    // dataChanged of the roles that changed, a reset only on the first load
    // and at sign-out.
    ConversationListModel *conversationListModel() const { return m_listModel; }
    // The loaded messages of a conversation, newest first; empty when none are.
    QList<MessageModel> messages(const QString &conversationId) const;
    // The loaded message `messageId` of a conversation (the newest copy when
    // the list holds the id twice), found by id; none when it is not loaded.
    std::optional<MessageModel> loadedMessage(const QString &conversationId, const QString &messageId) const;
    // The open conversation's messages as rows for the message list: each
    // change of its list is an insert, a removal or a dataChanged of the
    // roles that changed; a reset only when another conversation opens (or
    // none), and at sign-out.
    MessageListModel *messageListModel() const { return m_messageListModel; }
    // Unread messages over all conversations that are not muted.
    int getTotalUnreadCount() const;

    // After sign-in: attaches the WebSocket that messages go out on and
    // (re)starts the periodic refresh that lets views redraw.
    void initMessageListeners();
    // The sending engine the store owns for the life of the process.
    MessageService &messageService() const { return *m_messageService; }
    // Fetches the conversations updated since the last load (all of the newest
    // page the first time) and merges them in. Never throws: a failure is
    // logged and kept as errorText().
    QCoro::Task<> loadConversations();
    // Forgets every conversation and message of the signed-out user, the
    // loading flags, transfer percentages and sends still waiting or queued;
    // replies still under way are dropped. The refresh timer keeps running:
    // it only redraws. Notifies.
    Q_INVOKABLE void clear();
    // Raised by every clear(): work begun under an earlier value belongs to a
    // signed-out user and must leave the store alone.
    quint64 generation() const { return m_generation; }

signals:
    void changed();

private:
    // Reaches the steps that take a server page once it has arrived, so that
    // pages can be handed to the store without a server.
    friend struct ChatProviderTestAccess;

    void mergeConversation(const ConversationModel &conversation);
    // The newest conversations as loadConversations() received them: merged
    // in, the sync cursor moved to the first one. An empty page changes nothing.
    void applyConversationPage(const QList<ConversationModel> &page);
    enum class ListChange { rows, reset };
    // Rebuilds conversations() from the map in display order and hands it to
    // the list model: row by row, or as a reset (the list views start over).
    void updateConversationsFromMap(ListChange change = ListChange::rows);

    // Shared with the coroutines that use them, so that a reply arriving
    // after the store is gone still lands in a live service.
    std::shared_ptr<ConversationService> m_conversationService;
    std::shared_ptr<MessageService> m_messageService;
    std::unique_ptr<MessageStateManager> m_stateManager;
    MessageApi &m_messageApi;
    WebSocketService *m_transport;
    Timings m_timings;
    QTimer *m_refreshTimer;
    ConversationListModel *m_listModel;
    MessageListModel *m_messageListModel;
    // The read counts the message rows show: the open conversation's.
    QMetaObject::Connection m_shownReadCounts;

    // Keyed by the conversation-info id; m_conversations holds the same values sorted.
    QHash<QString, ConversationModel> m_conversationMap;
    QList<ConversationModel> m_conversations;
    // Newest first, keyed by conversation-info id.
    QHash<QString, QList<MessageModel>> m_messages;
    // The ids of a list of m_messages that pages were merged into, kept
    // beside it until anything else writes the list.
    QHash<QString, QSet<QString>> m_messageIds;
    // Message id → its index in the list of m_messages, by conversation-info
    // id: made at the first lookup after the list was written, dropped at
    // every write (see loadedMessage).
    mutable QHash<QString, QHash<QString, qsizetype>> m_messagePositions;
    // The newest updatedAt seen: the next load asks for what changed since.
    std::optional<IsoDateTime> m_lastSyncTime;
    // Raised by clear(): a reply to a request sent before it belongs to the previous user.
    quint64 m_generation = 0;

    // The open conversation and new groups.
public:
    // The open conversation's record objectId and conversation-info id; none while none is open.
    const std::optional<QString> &currentConversationId() const { return m_currentConversationId; }
    const std::optional<QString> &currentConversationInfoId() const { return m_currentConversationInfoId; }
    // Whether `id` (either id) is the open conversation's.
    bool isCurrentConversation(const QString &id) const;
    // Stores the conversation under its conversation-info id, replacing the
    // one held there (whose objectId may differ); the open conversation keeps
    // nothing unread. Notifies.
    void addConversation(const ConversationModel &conversation, bool setAsCurrent = false);
    // Marks the conversation as the open one and clears its unread count;
    // the launcher badge follows the new total. Notifies.
    void setCurrentConversation(const ConversationModel &conversation);
    // The badge the unread total goes to; AppBadgeService::instance() until set.
    void setAppBadgeService(AppBadgeService &badge) { m_appBadge = &badge; }

private:
    void clearUnreadCount(const QString &id);
    // The message rows start over with the list of `conversationId` (none:
    // no rows), its read counts and the signed-in user.
    void showConversationMessages(const std::optional<QString> &conversationId);
    // The message rows follow the percentages of `messageId`.
    void showTransferProgress(const QString &messageId);

    std::optional<QString> m_currentConversationId;
    std::optional<QString> m_currentConversationInfoId;
    AppBadgeService *m_appBadge = nullptr;

    // Conversation and group operations. Group operations take the
    // conversation-info id; the user's own settings, deleting and clearing
    // take the record's objectId (either is found).
public:
    // The conversation as the server has it now, stored (notifies once);
    // a group's members are reloaded behind it. None when it could not be
    // fetched or the store was cleared meanwhile. Never throws.
    QCoro::Task<std::optional<ConversationModel>> getConversationDetail(QString id);
    // The group's members: those cached, else those of the load under way,
    // else a new load. `forceRefresh` always loads anew. The users are
    // cached app-wide too. A failed load keeps the members known before
    // (and answers them). Never throws.
    QCoro::Task<QList<UserModel>> getMembers(QString id, bool forceRefresh = false);
    // The cached members; empty when none are loaded.
    QList<UserModel> membersOf(const QString &id) const { return m_members.value(id); }
    // A new group of the signed-in user and `userIds` (named "群聊"), added
    // to the store; none when the server refused or could not be reached, or
    // when the user signed out meanwhile. Never throws.
    QCoro::Task<std::optional<ConversationModel>> createGroupConversation(QStringList userIds);
    // Adds the users to the group, then reloads it. A refusal is passed on
    // (ApiError with the server's text or "邀请失败").
    QCoro::Task<> inviteToGroup(QString id, QStringList userIds);
    // Takes the users out of the group (the signed-in user's own id: leaves
    // it), then reloads the group, and its members unless the user left. A
    // refusal is passed on ("移除失败").
    QCoro::Task<> removeFromGroup(QString id, QStringList userIds);
    // Administration: the call, then the group reloaded, whose admins,
    // leader or status follow from it. A refusal is passed on with the
    // server's text or the call's own ("添加管理员失败", "移除管理员失败",
    // "转让群主失败", "解散群聊失败"), and nothing is reloaded.
    QCoro::Task<> addGroupAdmin(QString userId, QString id);
    QCoro::Task<> removeGroupAdmin(QString userId, QString id);
    QCoro::Task<> transferGroupOwner(QString id, QString newOwnerId);
    QCoro::Task<> dismissGroup(QString id);
    // Joins a group through a QR code `sharedUserId` shared and adds the
    // user's conversation of it to the store, reloading a group's members
    // behind it (notifies). None when the server answers without one, or
    // when the store was cleared meanwhile (the conversation is then the
    // previous user's). A failure is logged and passed on: ApiError with the
    // server's text or "扫码进群失败".
    QCoro::Task<std::optional<ConversationModel>> joinGroupByQrCode(QString conversationId, QString sharedUserId);
    // Writes the user's own settings ("isTop", "isMute", "remark",
    // "nickname", "isShowNickname", "name", "readNoticeId"...) to the server
    // and, once accepted, over the stored conversation. False, with the store
    // unchanged, when the server did not accept them. Never throws.
    QCoro::Task<bool> updateConversationSetting(QString id, QJsonObject settings);
    QCoro::Task<bool> setConversationTop(QString id, bool isTop);
    // Muting also clears the unread count, on the server and here.
    QCoro::Task<bool> setConversationMute(QString id, bool isMute);
    // The same for a group's shared settings ("name", "notice" (see
    // ConversationService::noticeSetting), "allowQrCodeJoin",
    // "onlyAdminCanRename"), written over the stored conversation's info.
    QCoro::Task<bool> updateConversationInfoSetting(QString id, QJsonObject settings);
    // The peer of a one-to-one conversation, freshly loaded; an id without an
    // objectId is ignored. Notifies.
    void updateConversationToUser(const QString &conversationInfoId, const UserModel &user);
    // Removes the conversation, its members and its messages from the store,
    // and closes it when it was the open one; whether it was. The server is
    // asked first, but the conversation leaves the store whatever it answers:
    // a refusal then throws ConversationDeleteError after the removal.
    QCoro::Task<bool> deleteConversation(QString id);
    // Clears the history: the conversation keeps only what comes after now
    // (its deleteAt), and its messages loaded under `id` go. A refusal of the
    // server is passed on after the local change.
    QCoro::Task<> clearConversation(QString id);
    // Forgets the messages loaded under `id` and its paging state. Notifies.
    void clearMessages(const QString &id);
    // The users cached app-wide with each member load; UserService::instance() until set.
    void setUserService(UserService &users) { m_userService = &users; }

private:
    QCoro::Task<> fetchConversationDetailInto(QString id, std::shared_ptr<std::optional<ConversationModel>> result);
    QCoro::Task<QList<UserModel>> fetchMembers(QString id);
    // Starts a forced member load that nobody waits for.
    void refreshMembersInBackground(const QString &id);
    void removeMembers(const QString &id);
    // Makes a change of the group through the conversation service.
    using GroupChange = std::function<QCoro::Task<>(ConversationService &)>;
    // Waits for the change, then reloads the group. A failure is reported and passed on.
    QCoro::Task<> changeGroup(GroupChange change, QString id, QString failurePrefix);
    // Logs a failed group operation with `prefix` and notifies; the caller passes it on.
    void reportGroupFailure(const QString &prefix, const std::exception &error);
    // Writes `settings` over the stored conversation's JSON (or over its "info" with `intoInfo`).
    void applySettings(const QString &id, const QJsonObject &settings, bool intoInfo);
    QCoro::Task<bool> updateSettings(QString id, QJsonObject settings, bool intoInfo, QString failurePrefix);
    // Removes the list of `conversationId` (the open conversation's rows go
    // with it); an older page asked for before no longer continues it.
    void removeMessageList(const QString &conversationId);

    UserService *m_userService = nullptr; // null: the process instance
    QHash<QString, QList<UserModel>> m_members;
    QHash<QString, std::shared_ptr<SharedResult<QList<UserModel>>>> m_memberLoads;

    // Message pages and the merge of single messages.
public:
    // Loads the conversation's newest page. It replaces the loaded list, keeping
    // only unconfirmed sends and messages newer than the page; with
    // `mergeLatestPage` (a return to the foreground) it is merged into a list
    // it reaches instead, keeping the older pages. A second load of a
    // conversation while one runs is dropped. Clears the conversation's
    // unread count and error; a failure is kept as its errorOf(), the list
    // stays. Notifies when the load starts (a spinner can show) and once at
    // its end. Never throws.
    QCoro::Task<> loadMessages(QString conversationId, QString toUserId = {}, bool mergeLatestPage = false);
    // Merges the page before the given (oldest loaded) message. Nothing when
    // no messages are loaded; the caller checks isLoading() and
    // hasMoreMessages() first. Never throws.
    QCoro::Task<> loadMoreMessages(QString conversationId, IsoDateTime lastCreatedAt, QString lastObjectId,
                                   QString toUserId);
    bool isLoading(const QString &conversationId) const;
    // True until a load found the conversation's oldest message.
    bool hasMoreMessages(const QString &conversationId) const;
    // Merges one message into the conversation's list by objectId: a message
    // already held stays, taking only a recall the new copy carries. Notifies.
    void addLocalMessage(const QString &conversationId, const MessageModel &message);
    // The newest call invitation of the last minute that nobody answered, or
    // none; it is added to its conversation's messages when not there yet,
    // without a notification. Never throws.
    QCoro::Task<std::optional<MessageModel>> checkPendingCallMessages();

private:
    // Messages newest first: a later createdAt, on equal times the larger objectId.
    static bool compareNewToOld(const MessageModel &a, const MessageModel &b);
    // The entry kept when this client and the server both hold a message: the
    // local copy (its local-only content, its time), with a recall the server
    // knows of applied to it.
    static MessageModel overlayServerState(const MessageModel &local, const MessageModel &server);
    // Merges `incoming` into `messages` (newest first) by objectId, keeping
    // the order; whether anything changed. `heldIds`, when given, holds the
    // ids of `messages` and gains the added ones: a page whose ids none of
    // them holds then needs no walk of the held messages. `keptInPlace`, when
    // given, becomes the count of held messages when they stayed unchanged
    // at the front (the added ones all older), -1 otherwise.
    static bool mergeById(QList<MessageModel> &messages, const QList<MessageModel> &incoming,
                          QSet<QString> *heldIds = nullptr, qsizetype *keptInPlace = nullptr);
    // Merges `incoming` by objectId into the stored list; the new list.
    QList<MessageModel> applyServerMessages(const QString &conversationId, const QList<MessageModel> &incoming);
    // The newest page replaces the stored list; unconfirmed sends and
    // messages newer than the page stay.
    void replaceWithServerLatest(const QString &conversationId, const QList<MessageModel> &page);
    // Merges the newest page into a stored list it reaches; false (nothing
    // done) when there is none or a gap lies between them.
    bool tryMergeLatestPage(const QString &conversationId, const QList<MessageModel> &page);
    QCoro::Task<> loadLatestPage(QString conversationId, bool mergeLatestPage, QString toUserId);
    // The newest page as loadMessages() received it.
    void applyLatestPage(const QString &conversationId, const QList<MessageModel> &page, bool mergeLatestPage);
    // An older page as loadMoreMessages() received it; `trimsAtRequest` is the
    // conversation's trim count when the page was asked for.
    void applyOlderPage(const QString &conversationId, const QList<MessageModel> &page, int trimsAtRequest);
    // The page `request` brings; none when it failed, the error kept as the
    // conversation's (unless the store was cleared meanwhile).
    QCoro::Task<std::optional<QList<MessageModel>>> receivePage(QString conversationId,
                                                                QCoro::Task<QList<MessageModel>> request);
    // Every list of m_messages is written here.
    // `keptRows`, when not negative, counts the first messages that are the
    // list stored before, unchanged and in place.
    void storeMessages(const QString &conversationId, QList<MessageModel> messages, qsizetype keptRows = -1);
    // A conversation the user left keeps its newest page and its unconfirmed
    // sends; the older pages can be loaded again.
    void trimLeftConversation(const QString &conversationId);

    // Per conversation, how often trimLeftConversation dropped messages: an
    // older page asked for before a trim no longer continues the list.
    QHash<QString, int> m_trims;

    // Per-message transfer progress.
public:
    // The message's observable percentages, shared by everyone who shows them.
    std::shared_ptr<MessageTransferProgressNotifier> transferProgressOf(const QString &messageId);
    void updateUploadProgress(const QString &messageId, int percent);
    void clearUploadProgress(const QString &messageId);
    // The percentage (0 to 100) last recorded for the download of message
    // `messageId`; none while none is.
    std::optional<int> downloadProgress(const QString &messageId) const;
    // Records the percentage (held to 0..100), replacing an earlier one; any id is taken.
    void updateDownloadProgress(const QString &messageId, int percent);
    // Forgets the percentage; an id without one is taken.
    void clearDownloadProgress(const QString &messageId);

signals:
    // The download progress of `messageId` changed or went away.
    void downloadProgressChanged(const QString &messageId);

    // Paging, lookups, errors, read counts and the notification batching.
public:
    // Whether older conversation pages may exist.
    bool hasMoreConversations() const { return m_hasMoreConversations; }
    // Merges the page of conversations updated before `time` (the list passes
    // the updatedAt of its last entry). Never throws.
    QCoro::Task<> loadMoreConversations(IsoDateTime time);
    // By conversation-info id, else by the record's objectId; none when unknown.
    std::optional<ConversationModel> getConversation(const QString &id) const;
    // The position in conversations() of the conversation of `id` (either id); -1 when unknown.
    qsizetype findConversationIndex(const QString &id) const;
    // The open conversation was closed: its read reports go out now.
    void resetCurrentConversation();
    // Whether the app counts as in the background (then the open conversation
    // counts unread messages too).
    bool isAppInBackground() const { return m_isAppInBackground; }

    // The read counts of the user's own messages in a conversation, shared
    // by the labels that show them; made empty on first use.
    std::shared_ptr<ReadCountsNotifier> readCountsOf(const QString &conversationId);

    // The last error of a conversation; none when there is none.
    std::optional<ChatError> errorOf(const QString &conversationId) const;
    void setError(const QString &conversationId, const ChatError &error);
    void clearError(const QString &conversationId);
    // An error of no conversation: it is not kept, the views are only told.
    void setGlobalError(const ChatError &error);
    // Cached files changed: the counter rises by one and message views check theirs again.
    void notifyCacheStatusChanged();
    int cacheStatusCounter() const { return m_cacheStatusCounter; }

    // Tells the listeners, or, inside a batch, once when the outermost batch ends.
    void notifyListeners();
    // End of life: stops hearing and sending; the store stays readable.
    void dispose();
    // The read reports the store flushes; ReadMessageStore::instance() until set.
    void setReadMessageStore(ReadMessageStore &store) { m_readMessages = &store; }
    ReadMessageStore &readMessageStore() const;
    // The message calls the store makes; screens of its conversations use them too.
    MessageApi &messageApi() const { return m_messageApi; }

signals:
    // The conversation list was replaced as a whole (first load, sign-out):
    // list views reset instead of following single changes.
    void conversationsReset();
    // Cached local files may have come or gone.
    void cacheStatusChanged();

public:
    // Starts `action` (the store's loads) and holds back the notifications
    // asked for while it runs until the outermost batch ends, also when it
    // throws; its error is passed on. A factory, not a task: a task would
    // already have run up to its first wait, outside the batch.
    QCoro::Task<> batchNotify(std::function<QCoro::Task<>()> action);

private:
    // An older page of conversations as loadMoreConversations() received it.
    void applyOlderConversationPage(const QList<ConversationModel> &page);
    void endBatch();
    void handleError(const std::optional<QString> &conversationId, const std::exception &error);
    int applyServerUnreadCount(const QString &key, int count) const;
    void updateConversation(const ConversationModel &conversation);
    void syncConversationMapFromList();
    void updateBadge();
    // A message was sent or arrived: the conversation moves up with it as its
    // last message; an unknown conversation is fetched first.
    void updateConversationLastMessage(const QString &id, const MessageModel &message);
    QCoro::Task<> fetchAndAddConversation(QString id, MessageModel message);
    QCoro::Task<std::optional<ConversationModel>> fetchConversationDetailBase(QString id);
    QCoro::Task<> playMessageSoundIfNeeded(QString id);
    // The signed-in user, as the WebSocket knows it.
    QString signedInUserId() const;

    ReadMessageStore *m_readMessages = nullptr; // null: the process instance
    bool m_hasMoreConversations = true;
    bool m_isAppInBackground = false;
    QHash<QString, ChatError> m_errors;
    QHash<QString, std::shared_ptr<ReadCountsNotifier>> m_readCounts;
    int m_notifyBatchDepth = 0;
    int m_cacheStatusCounter = 0;
    bool m_hasPendingNotify = false;
    bool m_disposed = false;

    // Sending and acknowledgement.
public:
    // Sends a message of the signed-in user `userId` (`toUserId`: the peer of
    // a one-to-one conversation, else empty) under a new temporary id: it
    // shows at once as a local echo "sending", goes out without its local-only
    // content ("path", "bytes") and becomes the server's message "sent" when
    // acknowledged. True when the server acknowledged it in time. False at
    // once, with nothing shown or sent, for a conversation that was dismissed
    // or left; false with the echo "failed" when the socket is down or the
    // acknowledgement is late (it is sent again on the next connection); false
    // with the echo removed when the server refused it. Never throws.
    QCoro::Task<bool> sendMessage(QJsonObject content, QString conversationId, QString toUserId, QString userId,
                                  std::optional<QString> replyToMessageId = std::nullopt);
    // Sends under a temporary id the caller made (media after their upload),
    // as sendMessage does but without a quote and without the check of the
    // conversation.
    QCoro::Task<bool> sendMessageWithTempId(QJsonObject content, QString conversationId, QString tempId,
                                            QString toUserId, QString userId);
    // Sends a stored message again under its own id, with its quote: it shows
    // "sending" again, then "sent" or "failed". False, with nothing sent, for
    // an id the conversation's list does not hold. Never throws.
    QCoro::Task<bool> resendMessage(QJsonObject content, QString conversationId, QString messageId, QString toUserId,
                                    QString userId);
    // Marks the message "failed"; an unknown id changes nothing. Notifies.
    void updateMessageStatus(const QString &conversationId, const QString &messageId);
    // Adds `entries` to the content of the message (overwriting keys it has),
    // such as the server data of a finished upload; an unknown id changes
    // nothing. Notifies.
    void updateTempMessageContent(const QString &conversationId, const QString &tempId, const QJsonObject &entries);
    // The facade whose acknowledgements, refusals and warnings the store
    // hears; CommunicationService::instance() until set, for a store that
    // sends over a WebSocket.
    void setCommunicationService(CommunicationService &communication) { m_communication = &communication; }

signals:
    // The server refused a message: its reason ("消息发送失败" when it gave none).
    void sendMessageError(const QString &text);
    // The same, when the peer removed the user from their contacts.
    void reAddFriendPrompt(const QString &text);
    // The text of a refused text message, for the input box.
    void restoreTextInput(const QString &text);
    // The server's warning that a sent message holds sensitive words.
    void sensitiveWarning(const QString &text);
    // A text to put into the input box for editing.
    void editTextInput(const QString &text);

private:
    // (Re)subscribes to the facade's acknowledgements, refusals and warnings.
    void subscribeSendingEvents();
    QCoro::Task<bool> sendLocalMessage(QJsonObject content, QString conversationId, QString tempId, QString toUserId,
                                       QString userId, std::optional<QString> replyToMessageId);
    // Shows the echo of a send under `tempId`, or makes the one shown "sending" again.
    void handleLocalMessage(const QString &tempId, const QString &conversationId, const QString &userId,
                            const QJsonObject &content, const std::optional<QString> &replyToMessageId);
    // Changes the stored message of `messageId` in place and notifies; false
    // (nothing done) when the conversation's list does not hold it.
    bool changeHeldMessage(const QString &conversationId, const QString &messageId,
                           const MessageModel::Changes &changes);
    void handleMessageSent(const QJsonObject &event);
    void completePendingMessage(const QString &tempId, const MessageModel &server);
    void matchMessageByContent(const MessageModel &server);
    // The server's copy of the local message at `index` of the conversation's
    // `messages` takes its place ("sent", with its local content and time),
    // and the list is stored.
    void settleLocalMessage(const QString &conversationId, QList<MessageModel> messages, qsizetype index,
                            const MessageModel &server);
    void handleMessageError(const QJsonObject &event);
    void handleSensitiveWarning(const QJsonObject &event);

    CommunicationService *m_communication = nullptr;
    // Owns the subscriptions to the facade; deleting it cancels them.
    QObject *m_sendingSubscriptions = nullptr;

    // Inbound events: new messages, recalls, deletions, read receipts,
    // unread counts, conversation and member changes, the connection.
public:
    // Rises on every refresh interval: texts of relative times bind to it
    // and redraw; nothing else is reloaded or reset.
    int minuteTick() const { return m_minuteTick; }
    // Where message sounds and desktop notifications go; the process instance until set.
    void setMessageNotificationService(MessageNotificationService &notifications)
    {
        m_messageService->setNotifications(&notifications);
    }

signals:
    void minuteTickChanged();

private:
    // (Re)subscribes to the inbound streams, cancelling the earlier subscriptions.
    void subscribeInboundEvents();
    // The facade the store hears; none for a store without a WebSocket.
    CommunicationService *communication() const;

    // A new message from the server: merged into its conversation, counted
    // unread and announced unless it is the user's own, an update of one held
    // or a call signal.
    void handleNewMessageReceived(const MessageModel &message);
    // A message of a conversation the store does not hold: the conversation
    // is fetched first (one request per conversation however many messages wait).
    QCoro::Task<> ensureConversationAndProcessMessage(MessageModel message);
    // Whether the message is the signed-in user's own; an echo of it waiting
    // in its conversation becomes it.
    bool handleSelfMessage(const MessageModel &message);
    void addMessageToList(const QString &conversationInfoId, const MessageModel &message);
    // The conversation takes the message as its last; the unread count rises
    // for a new one unless the user is looking at it.
    void commitIncomingConversationMessage(const QString &conversationInfoId, bool countsAsNew,
                                           const MessageModel &message);
    void scheduleIncomingMessageNotify(const QString &conversationInfoId);
    // The sound in the foreground, a desktop notification in the background.
    QCoro::Task<> notifyIncomingMessageEffects(MessageModel message);
    QCoro::Task<> showLocalNotification(MessageModel message);

    void handleConnectionStatus(CommunicationService::Status status);
    // After a reconnect: what was missed while the socket was down.
    QCoro::Task<> syncAfterReconnect();
    void handleMessageReadUpdate(const QJsonObject &data);
    // The user's own messages of the conversation's list up to the cursor
    // (`toCreatedAt`, then ids at or before `toObjectId`) count as read once.
    void applyReadCursor(const QString &conversationId, const QString &toCreatedAt, const QString &toObjectId);
    // Raises the conversation's read counts to `incoming` where it is higher;
    // the labels hear of it only when one rose.
    void mergeReadCounts(const QString &conversationId, const QHash<QString, int> &incoming);
    void handleConversationUnreadCountUpdate(const QJsonObject &data);
    void handleConversationInfoUpdate(const ConversationInfo &info);
    void handleConversationUpdate(const ConversationModel &conversation);
    QCoro::Task<> handleGroupMemberChange(QString groupId);
    void handleMessagesDeleted(const QJsonObject &data);
    void handleMessageRecalled(const MessageModel &message);

    // Owns the inbound subscriptions; deleting it cancels them.
    QObject *m_inboundSubscriptions = nullptr;
    QTimer *m_incomingNotifyTimer = nullptr;
    // The socket was up at the last status seen; it has been up since sign-in.
    bool m_isConnected = false;
    bool m_hasConnectedOnce = false;
    int m_minuteTick = 0;
    // Conversation fetches for messages that arrived before their conversation.
    QHash<QString, std::shared_ptr<SharedResult<std::optional<ConversationModel>>>> m_conversationFetches;

    // Foreground, background and window state.
public:
    // The main window whose focus, minimising and hiding put the app in the
    // background; none until set (then only the app lifecycle does). Takes
    // effect at the next initMessageListeners.
    void setWindowManager(WindowManager *window) { m_windowManager = window; }
    // The app's lifecycle as Qt's application state gives it (see
    // appLifecycleStateFrom): paused, inactive and detached put the app in
    // the background; resumed asks the window whether it is shown again.
    void didChangeAppLifecycleState(AppLifecycleState state);
    // True while the reload after a return to the foreground runs: the chat
    // screen then keeps its scroll position.
    bool isRefreshingOnForeground() const { return m_foregroundReloads > 0; }
    // Merges the conversation's newest page into its loaded list.
    QCoro::Task<> refreshConversationOnForeground(QString conversationInfoId, QString toUserId);

private:
    // Follows the window's events and the app lifecycle, and polls the window.
    void initWindowListener();
    // Stops all of it; the background state stays as it is.
    void stopWindowListener();
    // The window's events; maximising and unmaximising change nothing here.
    enum class WindowEvent { focus, blur, restore, minimize, close };
    void onWindowEvent(WindowEvent event);
    // Asks the window whether it is minimised or hidden and moves the
    // background state to match, unless a focus loss put the app in the background.
    QCoro::Task<> checkWindowState();
    // A moment after a focus or restore event: a window that is shown
    // returns the app to the foreground.
    QCoro::Task<> verifyWindowForegroundState();
    // Records the state; a change is told to the server, and a return to
    // the foreground reloads.
    void setBackgroundState(bool background);
    QCoro::Task<> notifyForegroundStatus();
    // Tells the server whether it may count the conversation as being viewed;
    // never as viewed while the app is in the background.
    void reportConversationView(bool active, const QString &conversationInfoId);
    void sendStatusFrame(QJsonObject frame, QString failureLog);
    // The body of loadConversations(): false when the server could not be
    // asked or the store was cleared meanwhile.
    QCoro::Task<bool> reloadConversations();

    QPointer<WindowManager> m_windowManager;
    QTimer *m_windowCheckTimer = nullptr;
    QList<QMetaObject::Connection> m_windowConnections;
    // The background state came from a focus loss (or the lifecycle): a
    // window that is merely shown does not end it.
    bool m_backgroundByFocusLoss = false;
    // Reloads after a return to the foreground that are still running.
    int m_foregroundReloads = 0;
    // Raised by every change of the background state: a reload that sees
    // it moved leaves the frames to the state that came later.
    quint64 m_backgroundTransitions = 0;

    // Forwarding, recall and deletion.
public:
    // Sends a copy of `message`'s content as a new message of `userId` under
    // a new temporary id, as sendMessageWithTempId does (echo, "sent" or
    // "failed"), to `conversationId`, or, when that is empty, to the
    // one-to-one conversation of `userId` and `toUserId`. The copy carries
    // "toUserId" when `toUserId` is not empty; nothing else is taken from the
    // forwarded message. Dismissed and left conversations are not refused
    // here. True when the server acknowledged it in time. Never throws.
    QCoro::Task<bool> forwardMessage(QString conversationId, MessageModel message, QString toUserId, QString userId);
    // Forwards `messages` as one "chatRecord" message titled `title`: one item
    // per message in the order given, each with its sender, nickname (empty
    // when none), time and content without local-only keys. False at once,
    // with nothing shown or sent, for no messages.
    QCoro::Task<bool> forwardMergedMessages(QString conversationId, QList<MessageModel> messages, QString title,
                                            QString toUserId, QString userId);
    // Recalls the user's own message on the server, then turns the loaded
    // copy, in place and with its status, into the recall notice
    // "撤回了一条消息" (isRevoked; a text keeps its text as originalContent);
    // the conversation's preview follows when it showed that message. False,
    // with nothing changed, when the server refused or could not be reached.
    // Notifies either way. Never throws.
    QCoro::Task<bool> revokeMessage(QString conversationId, QString messageId);
    // Deletes the messages for the user on the server, then from the loaded
    // list. True at once, without a request, for no ids; false, with nothing
    // removed, when the server refused or could not be reached (notifies).
    // The conversation's preview stays. Never throws.
    QCoro::Task<bool> deleteMessages(QString conversationId, QStringList messageIds);
    // Hands a text back to the input box for editing (editTextInput); an
    // empty text is dropped.
    void restoreTextForEdit(const QString &text);

private:
    // Removes the messages of `ids` from the conversation's loaded list (and
    // the open conversation's rows); ids it does not hold are passed over.
    // Notifies in every case. The conversation's preview stays.
    void removeMessagesLocally(const QString &conversationId, const QStringList &ids);
    // When the conversation's preview shows the message of `message`'s id,
    // it shows `message` instead (a recall) and the conversation counts as
    // updated now; otherwise nothing changes.
    void updateLastMessagePreviewIfLatest(const QString &conversationId, const MessageModel &message);
};
