#pragma once

#include "core/api/message_read_receipts.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ChatProvider;
class MessageApi;

// The members who have read a message, page by page as the read receipts
// dialog scrolls: one row per reader in the order received, the total the
// server reports, whether more pages exist, and whether a page is loading
// or the last one failed. Placed in the dialog, it loads the first page once
// its inputs are set and drops every answer that arrives after the dialog
// closed or the user signed out.
class ReadReceiptsPager : public QAbstractListModel, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY inputsChanged)
    Q_PROPERTY(QString messageId READ messageId WRITE setMessageId NOTIFY inputsChanged)
    Q_PROPERTY(int total READ total NOTIFY stateChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    Q_PROPERTY(int count READ count NOTIFY stateChanged)

public:
    enum Role { UserIdRole = Qt::UserRole + 1, NicknameRole, DisplayNameRole, AvatarRole, ReadAtTextRole };
    Q_ENUM(Role)

    explicit ReadReceiptsPager(QObject *parent = nullptr);

    QString conversationId() const { return m_conversationId; }
    void setConversationId(const QString &id);
    QString messageId() const { return m_messageId; }
    void setMessageId(const QString &id);
    int total() const { return m_total; }
    bool hasMore() const { return m_hasMore; }
    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    int count() const { return int(m_readers.size()); }
    const QList<MessageReadReceiptItem> &readers() const { return m_readers; }

    // The next page after the readers held. Nothing while one loads, nor
    // once the server said there are no more unless `retry`.
    Q_INVOKABLE void loadMore(bool retry = false);
    // The list scrolled to `position` of `maxExtent`: the next page within 80 px of the end.
    Q_INVOKABLE void listScrolled(qreal position, qreal maxExtent);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void classBegin() override {}
    void componentComplete() override;

    // The distance from the list's end at which the next page loads.
    static constexpr qreal kLoadMoreDistance = 80;

signals:
    void inputsChanged();
    void stateChanged();

private:
    QCoro::Task<> loadPage();
    MessageApi *messageApi();

    QPointer<ChatProvider> m_chat;
    QString m_conversationId;
    QString m_messageId;
    int m_total = 0;
    bool m_hasMore = true;
    bool m_loading = false;
    bool m_failed = false;
    bool m_started = false;
    QList<MessageReadReceiptItem> m_readers;
};
