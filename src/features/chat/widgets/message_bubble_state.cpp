/*
 * Works out who sent the message a bubble shows and keeps that answer in step with a row whose
 * message can change at any time. Both setters end up in resolveSender(), which takes what memory
 * already holds or else queues a request for a later pass of the event loop. The fetch is a
 * coroutine: it fills the shared cache first and touches the bubble only if that still exists and
 * still wants the same lookup. Properties that depend on the sender, the signed-in user or the
 * mentions share the one signal senderChanged, so setMessage() must emit it on every path.
 */
#include "features/chat/widgets/message_bubble_state.h"

#include "core/models/contact_model.h"
#include "core/models/message_model.h"
#include "core/navigation/custom_navigator.h"
#include "core/providers/app_providers.h"
#include "core/routes/app_routes.h"
#include "core/services/user_service.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/auth/auth_provider.h"
#include "features/chat/chat_provider.h"
#include "features/chat/message_transfer_progress.h"
#include "features/contacts/contact_provider.h"

#include <QJsonArray>
#include <QQmlEngine>

using namespace Qt::StringLiterals;

MessageBubbleState::MessageBubbleState(QObject *parent)
    : QObject(parent)
{
}

MessageBubbleState::~MessageBubbleState() = default;

AppProviders *MessageBubbleState::appProviders() const
{
    // qmlEngine() gives null for an object that belongs to no QML context, such as one built
    // directly in C++. The bubble then has no stores, and nobody counts as signed in.
    const QQmlEngine *engine = qmlEngine(this);
    return engine ? AppProviders::forEngine(engine) : nullptr;
}

namespace {
UserService *messageBubbleUserService = nullptr;
} // namespace

void MessageBubbleState::setUserServiceForTesting(UserService *service)
{
    messageBubbleUserService = service;
}

QHash<QString, UserModel> &MessageBubbleState::userCache()
{
    static QHash<QString, UserModel> cache;
    return cache;
}

void MessageBubbleState::setMessage(const QVariant &message)
{
    const MessageModel value = message.value<MessageModel>();
    m_messageValue = message;
    // Who is mentioned: the message's own list, else the content's.
    m_mentionIds.clear();
    // A list that is present but empty still wins: the content is read only when the message has
    // no list of its own.
    if (value.atUserIds) {
        m_mentionIds = *value.atUserIds;
    } else {
        for (const QJsonValue &id : value.content.value(u"atUserIds"_s).toArray())
            if (id.isString()) m_mentionIds.append(id.toString());
    }
    const bool senderMoved = value.userId != m_senderId;
    m_senderId = value.userId;
    // Compared by id, so an update of the same message keeps its notifier and sends no
    // transferProgressChanged.
    if (value.objectId != m_objectId) {
        m_objectId = value.objectId;
        ChatProvider *chat = nullptr;
        if (AppProviders *app = appProviders()) chat = app->chat();
        m_progress = chat && !m_objectId.isEmpty() ? chat->transferProgressOf(m_objectId) : nullptr;
        emit transferProgressChanged();
    }
    emit messageChanged();
    if (senderMoved)
        resolveSender();
    else
        emit senderChanged(); // the mention may differ
}

void MessageBubbleState::setSenderInfo(const QVariant &senderInfo)
{
    // An exact type check, because value<UserModel>() on an undefined value would give an empty
    // user instead of no user.
    const std::optional<UserModel> value = senderInfo.metaType() == QMetaType::fromType<UserModel>()
                                               ? std::optional(senderInfo.value<UserModel>())
                                               : std::nullopt;
    m_senderInfoValue = senderInfo;
    if (value == m_senderInfo) return;
    m_senderInfo = value;
    emit senderInfoChanged();
    resolveSender();
}

std::optional<UserModel> MessageBubbleState::currentUser() const
{
    AppProviders *app = appProviders();
    AuthProvider *auth = app ? app->auth() : nullptr;
    return auth ? auth->currentUser() : std::nullopt;
}

QVariant MessageBubbleState::qmlCurrentUser() const
{
    const std::optional<UserModel> user = currentUser();
    return user ? QVariant::fromValue(*user) : QVariant();
}

bool MessageBubbleState::isOwn() const
{
    const std::optional<UserModel> user = currentUser();
    // Without the check for an empty id, a user without an id would own each message that has no
    // sender id, since two empty strings are equal.
    return user && !user->objectId.isEmpty() && user->objectId == m_senderId;
}

bool MessageBubbleState::isMentionedMe() const
{
    const std::optional<UserModel> user = currentUser();
    if (!user || user->objectId.isEmpty() || m_mentionIds.isEmpty()) return false;
    return m_mentionIds.contains(u"all"_s) || m_mentionIds.contains(user->objectId);
}

QObject *MessageBubbleState::transferProgress() const
{
    return m_progress.get();
}

std::optional<UserModel> MessageBubbleState::knownSender()
{
    if (m_senderId.isEmpty()) return std::nullopt;
    if (isOwn()) return currentUser();
    // While a recycled row takes its new values one by one, the member
    // record may still be the previous message's sender: it counts only for its own id.
    if (m_senderInfo && m_senderInfo->objectId == m_senderId) {
        userCache().insert(m_senderId, *m_senderInfo);
        return m_senderInfo;
    }
    const auto cached = userCache().constFind(m_senderId);
    if (cached != userCache().cend()) return *cached;
    return std::nullopt;
}

void MessageBubbleState::resolveSender()
{
    // Raised even when the sender turns out to be known, so that a request still running for the
    // previous sender can't overwrite it.
    ++m_generation;
    const std::optional<UserModel> known = knownSender();
    setSender(known);
    // One queued call serves several changes, because it reads the sender id only when it runs. If
    // the row goes from sender A to sender B before that, only B is asked for.
    if (known || m_senderId.isEmpty() || m_fetchQueued) return;
    // The server is asked once the row holds all of its values: a member
    // record arriving with them spares the request.
    m_fetchQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_fetchQueued = false;
            if (m_sender || m_senderId.isEmpty()) return;
            if (const std::optional<UserModel> known = knownSender()) {
                setSender(known);
                return;
            }
            QCoro::connect(fetchSender(m_senderId, m_generation), this, [] {});
        },
        Qt::QueuedConnection);
}

// The parameters are taken by value because the coroutine outlives the call: references could
// dangle once it waits for the service.
QCoro::Task<> MessageBubbleState::fetchSender(QString userId, quint64 generation)
{
    const QPointer<MessageBubbleState> self(this);
    std::optional<UserModel> user;
    try {
        UserService &users = messageBubbleUserService ? *messageBubbleUserService : UserService::instance();
        user = co_await users.getUserInfo(userId);
    } catch (const std::exception &error) {
        Logger::error(u"加载用户信息失败: "_s + errorText(error), u"MessageBubble"_s);
    }
    // Stored before the check below: the answer is right for userId even when this row has moved
    // on, and the next bubble of that sender needs no request.
    if (user) userCache().insert(userId, *user);
    // The row shows another message now, or was removed.
    if (!self || generation != m_generation || userId != m_senderId) co_return;
    setSender(user);
}

void MessageBubbleState::setSender(const std::optional<UserModel> &sender)
{
    m_sender = sender;
    emit senderChanged();
}

void MessageBubbleState::openAvatarContact(const QVariant &user)
{
    if (user.metaType() != QMetaType::fromType<UserModel>()) return;
    const UserModel tapped = user.value<UserModel>();
    const std::optional<UserModel> me = currentUser();
    // A signed-in user is not required here: with nobody signed in, a tapped user with an id still
    // opens a page.
    if (tapped.objectId.isEmpty() || (me && me->objectId == tapped.objectId)) return;
    std::optional<ContactModel> contact;
    if (AppProviders *app = appProviders(); app && app->contacts())
        contact = app->contacts()->getContact(tapped.objectId);
    const ContactModel shown = contact ? *contact : standAloneContact(tapped);
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::contactDetail(), QVariant::fromValue(shown)), this,
                   [](const QVariant &) {});
}
