#pragma once

#include "core/models/message_content.h"
#include "core/models/message_model.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <QVariant>
#include <QVariantList>

class AuthProvider;
class MessageListModel;

Q_MOC_INCLUDE("features/chat/message_list_model.h")

// The messages of a merged chat record ("/chat-record-detail"). Placed
// inside the page, it reads the record's content map (anything but a map
// reads as an empty one) and turns its entries into read-only message rows,
// entry 0 first (the bottom of a list that grows upwards), own messages
// judged against the signed-in user.
class ChatRecordDetailState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(MessageListModel *rows READ rows CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY contentChanged)
    // The converted messages (MessageModel values), through which the media gallery pages.
    Q_PROPERTY(QVariantList messages READ messages NOTIFY contentChanged)

public:
    explicit ChatRecordDetailState(QQuickItem *parent = nullptr);
    ~ChatRecordDetailState() override;

    QVariant content() const { return m_content; }
    void setContent(const QVariant &content);
    MessageListModel *rows() const { return m_rows; }
    int count() const { return int(m_messages.size()); }
    QVariantList messages() const;

    // Entry i becomes the message "chatRecord_<i>" of the entry's sender and
    // content, at the entry's time; an entry without one takes the time the
    // entry before it was given, the first one `now`. Nothing else is set:
    // no conversation, status, reply, mentions, read count or recall.
    static QList<MessageModel> toMessages(const QList<ChatRecordItem> &items, const QDateTime &now);

signals:
    void contentChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void attach();
    void showCurrentUser();

    QVariant m_content;
    QList<MessageModel> m_messages;
    MessageListModel *m_rows = nullptr;
    QPointer<AuthProvider> m_auth;
};
