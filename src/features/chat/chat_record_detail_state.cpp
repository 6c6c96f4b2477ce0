/*
 * Turns the content map of a merged chat record into message rows for QML. setContent converts the
 * entries once and gives the same list to the row model before it emits contentChanged, so the
 * rows and the properties read from m_messages agree. Separately, attach finds the AuthProvider
 * when the item is complete or enters a window, and showCurrentUser passes the signed-in user's id
 * on to the rows. Content and user can arrive in either order.
 */
#include "features/chat/chat_record_detail_state.h"

#include "core/providers/app_providers.h"
#include "features/auth/auth_provider.h"
#include "features/chat/message_list_model.h"

#include <QJsonObject>
#include <QJSValue>

using namespace Qt::StringLiterals;

namespace {
// A value set from QML may come wrapped in a QJSValue and is unwrapped before its type is tested.
QJsonObject recordMapOf(const QVariant &value)
{
    const QVariant plain =
        value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
    if (plain.metaType() == QMetaType::fromType<QJsonObject>()) return plain.toJsonObject();
    if (plain.metaType() == QMetaType::fromType<QVariantMap>()) return QJsonObject::fromVariantMap(plain.toMap());
    return {};
}
} // namespace

ChatRecordDetailState::ChatRecordDetailState(QQuickItem *parent)
    : QQuickItem(parent)
    , m_rows(new MessageListModel(this))
{
}

ChatRecordDetailState::~ChatRecordDetailState() = default;

void ChatRecordDetailState::setContent(const QVariant &content)
{
    m_content = content;
    m_messages = toMessages(ChatRecordItem::listFromContent(recordMapOf(content)), QDateTime::currentDateTimeUtc());
    m_rows->resetMessages(m_messages);
    emit contentChanged();
}

QVariantList ChatRecordDetailState::messages() const
{
    QVariantList messages;
    messages.reserve(m_messages.size());
    for (const MessageModel &message : m_messages)
        messages.append(QVariant::fromValue(message));
    return messages;
}

QList<MessageModel> ChatRecordDetailState::toMessages(const QList<ChatRecordItem> &items, const QDateTime &now)
{
    QList<MessageModel> messages;
    messages.reserve(items.size());
    IsoDateTime previous = IsoDateTime::fromDateTime(now);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const ChatRecordItem &item = items.at(i);
        // Carries the last time forward: entries at 10:00, without a time, and at 10:05 become
        // 10:00, 10:00 and 10:05.
        previous = item.createdAt.value_or(previous);
        MessageModel message;
        // The id comes from the position, so it is unique within one record only.
        message.objectId = u"chatRecord_"_s + QString::number(i);
        message.createdAt = previous;
        message.userId = item.userId;
        message.nickname = item.nickname;
        message.content = item.content;
        messages.append(message);
    }
    return messages;
}

void ChatRecordDetailState::componentComplete()
{
    QQuickItem::componentComplete();
    attach();
}

void ChatRecordDetailState::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // Before completion there is nothing to do, as componentComplete attaches itself; a null
    // window means the item has left its scene.
    if (change == ItemSceneChange && value.window && isComponentComplete()) attach();
}

void ChatRecordDetailState::attach()
{
    AppProviders *providers = AppProviders::of(this);
    AuthProvider *auth = providers ? providers->auth() : nullptr;
    // Runs again for each new window, so a provider already followed is skipped to keep its signal
    // connected once.
    if (auth && auth != m_auth) {
        if (m_auth) disconnect(m_auth, nullptr, this, nullptr);
        m_auth = auth;
        connect(auth, &AuthProvider::changed, this, &ChatRecordDetailState::showCurrentUser);
    }
    showCurrentUser();
}

void ChatRecordDetailState::showCurrentUser()
{
    m_rows->setCurrentUserId(m_auth && m_auth->currentUser() ? m_auth->currentUser()->objectId : QString());
}
