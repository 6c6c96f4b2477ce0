/*
 * Drives an open chat page: it loads the peer or the group's members, follows the chat store for
 * new messages, keeps the list's scroll position, pages in older messages and sends text with
 * mentions and a quote. init() comes after the conversation is set; it finds the store, loads what
 * the type needs, then starts listening and jumps to the newest message. Waiting work remembers
 * m_generation and checks it with stillShows() afterwards, so results for a conversation that was
 * replaced, or a page that was disposed, are dropped. C++ listeners and the `changed` signal carry
 * updates out.
 */
#include "features/chat/chat_page_controller.h"

#include "core/providers/app_providers.h"
#include "core/services/media_service.h"
#include "core/services/user_service.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/auth/auth_provider.h"
#include "features/chat/chat_provider.h"
#include "features/chat/media_message_service.h"
#include "features/chat/reversed_list_scroll.h"
#include "shared/constants/theme_extensions.h"
#include "shared/utils/after_next_frame.h"

#include <QEasingCurve>
#include <QJsonArray>
#include <QPropertyAnimation>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
const auto kChatPageTag = u"ChatPage"_s;

// Slow at first, then at full speed to the end.
QEasingCurve easeInToLinear()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The two control points come first, then the end point, which must be (1, 1) for QEasingCurve
    // to accept the spline as a whole curve.
    curve.addCubicBezierSegment(QPointF(0.67, 0.03), QPointF(0.65, 0.09), QPointF(1.0, 1.0));
    return curve;
}
} // namespace

ChatPageControllerServices ChatPageControllerServices::process()
{
    // The media message service is given as a factory because its owner, the controller, doesn't
    // exist yet when this struct is filled.
    return {.users = &UserService::instance(),
            .media = &MediaService::instance(),
            .makeMediaMessages = [](QObject *owner) { return new MediaMessageService(owner); }};
}

ChatPageController::ChatPageController(QQuickItem *parent)
    : ChatPageController(ChatPageControllerServices::process(), parent)
{
}

ChatPageController::ChatPageController(ChatPageControllerServices services, QQuickItem *parent)
    : QQuickItem(parent)
    , m_services(std::move(services))
{
    if (m_services.makeMediaMessages) m_mediaMessageService = m_services.makeMediaMessages(this);
    setConversation(std::nullopt);
}

ChatPageController::~ChatPageController()
{
    stopScrollAnimation();
    QObject::disconnect(m_storeConnection);
    QObject::disconnect(m_textFieldConnection);
}

void ChatPageController::setTextField(QQuickItem *field)
{
    if (m_textField == field) return;
    // Cut before the field is replaced, so typing in the old field no longer reaches this
    // controller.
    QObject::disconnect(m_textFieldConnection);
    m_textField = field;
    if (field) {
        const QMetaObject *type = field->metaObject();
        // QQuickItem itself has no textChanged signal, so it is looked up by signature at run
        // time. A field without one is still accepted, just not listened to.
        const int textChanged = type->indexOfSignal("textChanged()");
        if (textChanged >= 0) {
            // The receiving method is found by its text too: handleInputTextChanged() must keep
            // this name and stay known to the meta-object system, or the connection fails.
            m_textFieldConnection = connect(field, type->method(textChanged), this,
                                            metaObject()->method(metaObject()->indexOfMethod("handleInputTextChanged()")));
        }
    }
    emit textFieldChanged();
}

void ChatPageController::setMessageList(QQuickItem *list)
{
    if (m_messageList == list) return;
    // A running animation moves the old list's contentY and must end before the list changes.
    stopScrollAnimation();
    m_messageList = list;
    emit messageListChanged();
}

void ChatPageController::setConversation(const std::optional<ConversationModel> &conversation)
{
    // Makes all work in flight stale, even when the same conversation is set again: an init
    // started at generation 4 finds 5 after its wait and stops.
    ++m_generation;
    m_conversation = conversation;
    m_conversationId = conversation ? conversation->info.objectId : QString();
    emit changed();
    // Mentions belong to the conversation they were typed in. Listeners are called just when there
    // was something to clear.
    if (!m_atMentions.isEmpty()) {
        m_atMentions.clear();
        notifyListeners();
    }
}

QVariant ChatPageController::qmlConversation() const
{
    return m_conversation ? QVariant::fromValue(*m_conversation) : QVariant();
}

void ChatPageController::setQmlConversation(const QVariant &conversation)
{
    setConversation(conversation.canConvert<ConversationModel>() && conversation.isValid()
                        ? std::optional(conversation.value<ConversationModel>())
                        : std::nullopt);
}

QVariant ChatPageController::qmlToUser() const
{
    return m_toUser ? QVariant::fromValue(*m_toUser) : QVariant();
}

QVariant ChatPageController::qmlQuoteTarget() const
{
    return m_quoteTarget ? QVariant::fromValue(*m_quoteTarget) : QVariant();
}

void ChatPageController::setSuppressAutoScroll(bool suppress)
{
    if (m_suppressAutoScroll == suppress) return;
    m_suppressAutoScroll = suppress;
    emit changed();
}

QStringList ChatPageController::atUserIds() const
{
    QStringList ids;
    ids.reserve(m_atMentions.size());
    for (const AtMention &mention : m_atMentions)
        ids.append(mention.user.objectId);
    return ids;
}

ChatPageController::ListenerId ChatPageController::addListener(std::function<void()> callback)
{
    // Ids count up and aren't handed out again on removal, so an outdated id can't remove somebody
    // else's callback.
    const ListenerId id = m_nextListenerId++;
    m_listeners.append({id, std::move(callback)});
    return id;
}

void ChatPageController::removeListener(ListenerId id)
{
    m_listeners.removeIf([id](const auto &listener) { return listener.first == id; });
}

// A callback removed during the round is still called in it, since the copy holds it. Listeners
// run before `changed` is emitted.
void ChatPageController::notifyListeners()
{
    // A callback may add or remove callbacks; this round calls those that were there.
    const auto listeners = m_listeners;
    for (const auto &[id, callback] : listeners)
        if (callback) callback();
    emit changed();
}

void ChatPageController::showError(const QString &text)
{
    if (isMounted()) ThemeExtensions::instance().showErrorSnackBar(this, text);
}

// The order is newest first: onChatProviderChanged takes the first entry as the newest and
// loadMoreMessages the last as the oldest. Without a store or a conversation id the list is empty.
QList<MessageModel> ChatPageController::openMessages() const
{
    if (!m_chatProvider || m_conversationId.isEmpty()) return {};
    return m_chatProvider->messages(m_conversationId);
}

QString ChatPageController::peerIdFromMembers() const
{
    if (!m_conversation || m_conversation->info.type != "single"_L1) return {};
    const QString self = m_currentUser ? m_currentUser->objectId : QString();
    // The first member who isn't the user: with members a and b and the user a, the peer is b. If
    // no user is known, the first member with a non-empty id is taken.
    for (const QString &member : m_conversation->info.members)
        if (member != self) return member;
    return {};
}

bool ChatPageController::stillShows(quint64 generation) const
{
    // To be asked after every wait, and after a QPointer check, because it reads members of an
    // object that may be gone.
    return !m_disposed && m_generation == generation;
}

void ChatPageController::startInit()
{
    QCoro::connect(init(), this, [] {});
}

QCoro::Task<> ChatPageController::init()
{
    auto run = runInit(m_generation);
    co_await run;
}

QCoro::Task<> ChatPageController::runInit(quint64 generation)
{
    const QPointer self(this);
    try {
        AppProviders *providers = AppProviders::of(this);
        ChatProvider *store = providers ? providers->chat() : nullptr;
        if (!store) throw std::runtime_error("聊天服务不可用");
        // A repeated init with the same store keeps the relay it has. For a new store the old
        // relay is cut first, and storeChanged is emitted at once because everything read from the
        // store may now differ.
        if (m_chatProvider != store) {
            m_chatProvider = store;
            QObject::disconnect(m_storeRelay);
            m_storeRelay = connect(store, &ChatProvider::changed, this, &ChatPageController::storeChanged);
            emit storeChanged();
        }
        const AuthProvider *auth = providers->auth();
        m_currentUser = auth ? auth->currentUser() : std::nullopt;

        const QString type = m_conversation ? m_conversation->info.type : QString();
        if (type == "single"_L1) {
            // A peer that came with the conversation spares the lookup; otherwise its id is worked
            // out from the member list and the user is fetched.
            if (m_conversation->toUser) {
                m_toUser = m_conversation->toUser;
                m_toUserId = m_toUser->objectId;
            } else {
                m_toUserId = peerIdFromMembers();
                if (!m_toUserId.isEmpty()) {
                    UserService *users = m_services.users;
                    auto lookup = users->getUserInfo(m_toUserId);
                    const std::optional<UserModel> peer = co_await lookup;
                    if (!self || !stillShows(generation)) co_return;
                    m_toUser = peer;
                } else {
                    // Not fatal: the page goes on with an empty peer id, listens and shows its
                    // messages.
                    Logger::error(u"无法获取对方用户ID"_s, kChatPageTag);
                }
            }
            emit changed();
        } else if (type == "group"_L1) {
            auto members = loadGroupMembers();
            co_await members;
            if (!self || !stillShows(generation)) co_return;
        }
        // Reached for every conversation type, and after the waits, so a page that was switched
        // meanwhile doesn't start listening from an outdated run.
        startListeningToNewMessages();
        scrollToBottom(false);
    } catch (const std::exception &error) {
        // An error from an outdated run is dropped without a log entry or message, as the user has
        // moved on.
        if (!self || !stillShows(generation)) co_return;
        const QString text = errorText(error);
        Logger::error(u"初始化失败: "_s + text, kChatPageTag);
        showError(u"初始化失败: "_s + text);
    }
}

QCoro::Task<> ChatPageController::loadGroupMembers()
{
    // Anything but a group with a store at hand empties the list, so members of an earlier group
    // don't linger.
    if (!m_conversation || m_conversation->info.type != "group"_L1 || !m_chatProvider) {
        m_groupMembers.clear();
        co_return;
    }
    const QPointer self(this);
    const quint64 generation = m_generation;
    const QPointer store = m_chatProvider;
    auto load = store->getMembers(m_conversation->info.objectId);
    QList<UserModel> members = co_await load;
    // The members are assigned after this check, so a slow answer can't overwrite those of a
    // conversation opened later.
    if (!self || !stillShows(generation)) co_return;
    const QString userId = m_currentUser ? m_currentUser->objectId : QString();
    // The user's own entry is taken out; m_groupMembers holds the others.
    members.removeIf([&userId](const UserModel &member) { return member.objectId == userId; });
    m_groupMembers = std::move(members);
}

void ChatPageController::dispose()
{
    if (m_disposed) return;
    // Flag and generation go first, so whatever the steps below set off already finds the page
    // closed. A second call does nothing.
    m_disposed = true;
    ++m_generation;
    stopScrollAnimation();
    if (m_services.media) m_services.media->dispose();
    stopListeningToNewMessages();
    QObject::disconnect(m_storeRelay);
}

void ChatPageController::startListeningToNewMessages()
{
    // A second connection would handle each store change twice, and overwriting the stored handle
    // would leave the first one impossible to cut.
    if (m_isListeningToNewMessages || !m_chatProvider) return;
    m_storeConnection =
        connect(m_chatProvider, &ChatProvider::changed, this, &ChatPageController::onChatProviderChanged);
    m_isListeningToNewMessages = true;
}

void ChatPageController::stopListeningToNewMessages()
{
    if (!m_isListeningToNewMessages) return;
    QObject::disconnect(m_storeConnection);
    m_isListeningToNewMessages = false;
    Logger::info(u"已停止监听新消息"_s, kChatPageTag);
}

void ChatPageController::onChatProviderChanged()
{
    if (m_disposed) return;
    const QList<MessageModel> messages = openMessages();
    if (messages.isEmpty()) return;
    const MessageModel &newest = messages.constFirst();
    // The store's signal also fires for other changes; what counts here is whether the newest
    // message has another id than last time.
    if (m_lastNewestMessage && newest.objectId == m_lastNewestMessage->objectId) return;

    // The first messages seen are just recorded as the starting point, so loaded history isn't
    // counted as new.
    if (m_lastNewestMessage) {
        const bool suppressed = m_suppressAutoScroll || (m_chatProvider && m_chatProvider->isRefreshingOnForeground());
        const bool own = m_currentUser && newest.userId == m_currentUser->objectId;
        // The user's own message pulls the list down even from far up in the history. Suppression
        // holds back the scrolling, but the counter and the button are reset all the same.
        if (isScrollAtBottom() || own) {
            if (!suppressed) scrollToBottom();
            m_newMessageCount = 0;
            m_showScrollToBottom = false;
        } else {
            m_newMessageCount += countMessagesNewerThan(messages, *m_lastNewestMessage);
            m_showScrollToBottom = true;
            compensateScrollForNewMessages();
        }
        emit changed();
    }
    m_lastNewestMessage = newest;
}

int ChatPageController::countMessagesNewerThan(const QList<MessageModel> &messages, const MessageModel &anchor)
{
    const auto found = std::find_if(messages.cbegin(), messages.cend(),
                                    [&anchor](const MessageModel &message) { return message.objectId == anchor.objectId; });
    // The list is newest first, so the anchor's index is the number of newer messages: in e, d, c,
    // b with anchor c it is 2. If the anchor has left the list, 1 is returned, for the new message
    // that brought us here.
    return found == messages.cend() ? 1 : int(found - messages.cbegin());
}

bool ChatPageController::isScrollAtBottom() const
{
    const std::optional<qreal> offset = ReversedListScroll::offset(m_messageList);
    // A list without an offset, such as none set, counts as being at the bottom, so no unread
    // messages pile up for it.
    return !offset || *offset <= kBottomTolerance;
}

// Keeps the reader's place when rows join at the newest end. At offset 500 of an extent of 2000, a
// new row of 80 makes the extent 2080, and the target becomes 580, where the same messages are in
// view.
void ChatPageController::compensateScrollForNewMessages()
{
    const std::optional<qreal> offset = ReversedListScroll::offset(m_messageList);
    if (!offset || *offset <= kBottomTolerance) return;
    const qreal recordedOffset = *offset;
    const qreal recordedExtent = ReversedListScroll::maxExtent(m_messageList);
    const QPointer list = m_messageList;
    // The extent grows once the new rows are laid out, so it is measured again after the next
    // frame. By then the list may have been replaced, hence the check inside.
    afterNextFrame(list->window(), this, [this, list, recordedOffset, recordedExtent] {
        if (m_disposed || list != m_messageList) return;
        const std::optional<qreal> current = ReversedListScroll::offset(list);
        // Whoever reached the bottom in the meantime stays there.
        if (!current || *current <= kBottomTolerance) return;
        const qreal extent = ReversedListScroll::maxExtent(list);
        const qreal growth = extent - recordedExtent;
        if (growth <= 0) return;
        // The limit matters when the recorded offset lay beyond the recorded extent, as while
        // overscrolling.
        const qreal target = std::min(recordedOffset + growth, extent);
        // A list that has already held its place is at the target, and a needless jump is spared.
        if (std::abs(target - *current) > kCompensationThreshold) ReversedListScroll::jumpTo(list, target);
    });
}

void ChatPageController::scrollToBottom(bool animate)
{
    // Without an offset nothing happens at all, and the unread counter keeps its value.
    if (!ReversedListScroll::offset(m_messageList)) return;
    if (m_newMessageCount != 0) {
        m_newMessageCount = 0;
        emit changed();
    }
    // Two animations on the same contentY would pull against each other, and a jump would be
    // overridden by one still running.
    stopScrollAnimation();
    if (!animate) {
        ReversedListScroll::jumpTo(m_messageList, 0);
        return;
    }
    auto *animation = new QPropertyAnimation(m_messageList, "contentY", this);
    animation->setDuration(int(kScrollToBottomDuration.count()));
    animation->setEasingCurve(easeInToLinear());
    // The end is worked out once, at the start; rows that arrive while the animation runs don't
    // move it.
    animation->setEndValue(ReversedListScroll::contentYAt(m_messageList, 0));
    m_scrollAnimation = animation;
    // The animation deletes itself when it ends or is stopped, so no other code may delete it.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ChatPageController::stopScrollAnimation()
{
    if (m_scrollAnimation) m_scrollAnimation->stop();
}

bool ChatPageController::resolveMessageListLayout(int count)
{
    // The first call has no layout to measure and guesses from the message count. Later calls
    // ignore `count` and return the held value, which the measurement below corrects.
    if (!m_messageListLayoutResolved) {
        m_shrinkWrapMessageList = count <= kShrinkWrapMaxMessages;
        m_messageListLayoutResolved = true;
    }
    const QPointer list = m_messageList;
    if (list && list->window()) {
        afterNextFrame(list->window(), this, [this, list] {
            if (m_disposed || !list || list != m_messageList || !ReversedListScroll::offset(list)) return;
            // An extent of zero or less means that all rows fit into the view.
            const bool fits = ReversedListScroll::maxExtent(list) <= 0;
            if (fits == m_shrinkWrapMessageList) return;
            m_shrinkWrapMessageList = fits;
            // Makes the listeners ask again. This settles, because the next measurement agrees
            // with the flag and returns before notifying.
            notifyListeners();
        });
    }
    return m_shrinkWrapMessageList;
}

void ChatPageController::requestMoreMessages()
{
    QCoro::connect(loadMoreMessages(), this, [] {});
}

QCoro::Task<> ChatPageController::loadMoreMessages()
{
    const qreal offset = ReversedListScroll::offset(m_messageList).value_or(0);
    // Lowers the mark while the user scrolls toward newer messages. With the mark at 900, an
    // offset of 850 loads nothing and sets it to 850; moving back up to 870 then passes and may
    // load.
    if (offset < m_lastLoadMoreOffset) {
        // Moving back toward newer messages.
        m_lastLoadMoreOffset = offset;
        co_return;
    }
    const QPointer store = m_chatProvider;
    if (!store) co_return;
    const QString conversationId = m_conversationId;
    const QList<MessageModel> messages = openMessages();
    // Scrolling can ask many times in a row; the isLoading check keeps a second load of the same
    // stretch from starting.
    if (messages.isEmpty() || store->isLoading(conversationId) || !store->hasMoreMessages(conversationId)) co_return;
    const MessageModel oldest = messages.constLast();
    // An unconfirmed message is no anchor the server knows.
    if (oldest.objectId.startsWith("temp_"_L1)) co_return;

    const QPointer self(this);
    const quint64 generation = m_generation;
    // The oldest held message is the anchor, given by both its time and its id.
    auto load = store->loadMoreMessages(conversationId, oldest.createdAt, oldest.objectId, m_toUserId);
    co_await load;
    if (!self || !stillShows(generation)) co_return;
    // The offset after loading becomes the new mark, so the next load needs an offset at least
    // that large, or a move back first.
    m_lastLoadMoreOffset = ReversedListScroll::offset(m_messageList).value_or(0);
}

QString ChatPageController::inputText() const
{
    // Read by property name, so any item with a `text` property serves as the field; without a
    // field the text is empty.
    return m_textField ? m_textField->property("text").toString() : QString();
}

void ChatPageController::clearInput()
{
    if (m_textField) m_textField->setProperty("text", QString());
}

void ChatPageController::send()
{
    QCoro::connect(sendMessage(), this, [] {});
}

QCoro::Task<> ChatPageController::sendMessage()
{
    const QString text = inputText().trimmed();
    if (text.isEmpty()) co_return;
    // size() counts UTF-16 units, so an emoji outside the basic plane counts as two. Text that is
    // too long stays in the field.
    if (text.size() > kMaxTextLength) {
        showError(u"文字过长，请用文件的形式发送长文本"_s);
        co_return;
    }
    // Quote and mentions are read before clearInput(): emptying the field sets off
    // handleInputTextChanged(), and nothing it changes may reach this message.
    const std::optional<MessageModel> target = m_quoteTarget;
    const QStringList mentioned = atUserIds();
    clearInput();

    const QPointer self(this);
    const quint64 generation = m_generation;
    try {
        const QPointer store = m_chatProvider;
        if (!store) throw std::runtime_error("聊天服务不可用");
        QJsonObject content{{u"type"_s, u"text"_s}, {u"text"_s, text}};
        // Both optional keys are left out when there is nothing to put in them, so a plain message
        // holds just its type and text.
        if (!mentioned.isEmpty()) content.insert(u"atUserIds"_s, QJsonArray::fromStringList(mentioned));
        if (target) content.insert(u"quote"_s, buildQuoteSnapshot(*target));
        const QString userId = m_currentUser ? m_currentUser->objectId : QString();
        // The quoted message goes along twice: as a snapshot inside the content and by its id as
        // the reply target.
        const std::optional<QString> replyTo = target ? std::optional(target->objectId) : std::nullopt;
        auto send = store->sendMessage(content, m_conversationId, m_toUserId, userId, replyTo);
        const bool sent = co_await send;
        // After a switch, the quote and the mentions belong to another conversation and must be
        // left alone.
        if (!self || !stillShows(generation)) co_return;
        // A quote chosen meanwhile stays for its own message.
        if (sent && target && m_quoteTarget && m_quoteTarget->objectId == target->objectId) m_quoteTarget.reset();
        m_atMentions.clear();
        notifyListeners();
    } catch (const std::exception &error) {
        if (!self || !stillShows(generation)) co_return;
        showError(u"发送消息失败: "_s + errorText(error));
    }
}

void ChatPageController::setQuoteTarget(const MessageModel &message)
{
    m_quoteTarget = message;
    notifyListeners();
}

void ChatPageController::setQmlQuoteTarget(const QVariant &message)
{
    // A value that isn't a message is ignored and leaves the present quote standing;
    // clearQuoteTarget() is the way to remove it.
    if (message.canConvert<MessageModel>()) setQuoteTarget(message.value<MessageModel>());
}

void ChatPageController::clearQuoteTarget()
{
    // Without a quote the listeners aren't called.
    if (!m_quoteTarget) return;
    m_quoteTarget.reset();
    notifyListeners();
}

QJsonObject ChatPageController::buildQuoteSnapshot(const MessageModel &message)
{
    // Copies the fields as they are now, so the quote can be shown without looking up the
    // original. A missing nickname is written as JSON null, which keeps the key present.
    return {
        {u"objectId"_s, message.objectId},
        {u"userId"_s, message.userId},
        {u"nickname"_s, message.nickname ? QJsonValue(*message.nickname) : QJsonValue()},
        {u"content"_s, message.content},
        {u"createdAt"_s, message.createdAt.toString()},
    };
}
