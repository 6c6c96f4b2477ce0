/*
 * Fills a list model with the readers of one message, a page at a time. componentComplete() asks
 * for the first page and listScrolled() for later ones, both through loadMore(), which alone
 * starts loadPage(). m_loading keeps it to one request at a time, and the number of rows held
 * tells the server where the next page begins. An answer is applied only if the model still exists
 * and the chat provider's generation has not changed since the request.
 */
#include "features/chat/widgets/read_receipts_pager.h"

#include "core/api/message_api.h"
#include "core/providers/app_providers.h"
#include "core/utils/date_time_formatting.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/chat/chat_provider.h"

#include <QQmlEngine>

using namespace Qt::StringLiterals;

ReadReceiptsPager::ReadReceiptsPager(QObject *parent)
    : QAbstractListModel(parent)
{
}

void ReadReceiptsPager::setConversationId(const QString &id)
{
    if (id == m_conversationId) return;
    m_conversationId = id;
    emit inputsChanged();
}

void ReadReceiptsPager::setMessageId(const QString &id)
{
    if (id == m_messageId) return;
    m_messageId = id;
    emit inputsChanged();
}

void ReadReceiptsPager::componentComplete()
{
    // The dialog opens on the first page.
    m_started = true;
    // QML has assigned the initial properties by now, so the request carries both ids.
    loadMore();
}

MessageApi *ReadReceiptsPager::messageApi()
{
    // Looked up on first use, because the QML engine is not yet known in the constructor. Null
    // without an engine or provider.
    if (!m_chat) {
        const QQmlEngine *engine = qmlEngine(this);
        AppProviders *providers = engine ? AppProviders::forEngine(engine) : nullptr;
        m_chat = providers ? providers->chat() : nullptr;
    }
    return m_chat ? &m_chat->messageApi() : nullptr;
}

void ReadReceiptsPager::loadMore(bool retry)
{
    // `retry` lifts only the check for more pages, never the one against a second request.
    if (m_loading || (!m_hasMore && !retry)) return;
    if (!messageApi()) return;
    // Set before stateChanged, so a handler that calls loadMore() again returns at once.
    m_loading = true;
    m_failed = false;
    emit stateChanged();
    QCoro::connect(loadPage(), this, [] {});
}

void ReadReceiptsPager::listScrolled(qreal position, qreal maxExtent)
{
    // With an extent of 500 this loads from 420 on; a list too short to scroll has extent 0 and
    // loads at position 0.
    if (position >= maxExtent - kLoadMoreDistance) loadMore();
}

QCoro::Task<> ReadReceiptsPager::loadPage()
{
    const QPointer self(this);
    // Held locally because the members cannot be read after the await if the dialog has closed.
    const QPointer<ChatProvider> chat = m_chat;
    const quint64 generation = chat ? chat->generation() : 0;
    try {
        const MessageReadReceipts page =
            co_await messageApi()->getReadReceipts(m_conversationId, m_messageId, int(m_readers.size()));
        // The dialog closed or the user signed out meanwhile.
        if (!self || !chat || chat->generation() != generation) co_return;
        m_total = page.total;
        m_hasMore = page.hasMore;
        if (!page.readers.isEmpty()) {
            // The range is inclusive: 20 rows held and 10 new ones insert 20 to 29. An empty page
            // would give an end before its start, hence the check above.
            beginInsertRows({}, int(m_readers.size()), int(m_readers.size() + page.readers.size()) - 1);
            m_readers.append(page.readers);
            endInsertRows();
        }
        // Cleared only once the rows are in, so a load started from here counts them in its
        // offset.
        m_loading = false;
        emit stateChanged();
    } catch (const std::exception &error) {
        Logger::error(u"获取已读成员失败: "_s + errorText(error), u"ReadReceiptsDialog"_s);
        if (!self || !chat || chat->generation() != generation) co_return;
        m_loading = false;
        // The rows and m_hasMore stay as they were, so the next attempt asks for the same page.
        m_failed = true;
        emit stateChanged();
    }
}

int ReadReceiptsPager::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_readers.size());
}

QVariant ReadReceiptsPager::data(const QModelIndex &index, int role) const
{
    // Rejects rows outside the list, which at() must not be given.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const MessageReadReceiptItem &reader = m_readers.at(index.row());
    switch (role) {
    case UserIdRole:
        return reader.userId;
    case NicknameRole:
        return reader.nickname;
    case DisplayNameRole:
        return reader.nickname.isEmpty() ? reader.userId : reader.nickname;
    case AvatarRole:
        return reader.avatar;
    case ReadAtTextRole:
        return reader.readAt ? formatMessageTime(reader.readAt->toDateTime()) : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> ReadReceiptsPager::roleNames() const
{
    return {{UserIdRole, "userId"},
            {NicknameRole, "nickname"},
            {DisplayNameRole, "displayName"},
            {AvatarRole, "avatar"},
            {ReadAtTextRole, "readAtText"}};
}
