#pragma once

#include "core/models/conversation_model.h"
#include "features/chat/keyed_rows.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The group conversations of the chat store, in the store's order, following
// it row by row (rows matched by the record's objectId).
//
// Roles: conversation (the ConversationModel), objectId, name (see nameOf),
// avatar (the info's picture; empty without one), memberCountText ("N人").
class GroupListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the group list's controller owns it")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        ConversationRole = Qt::UserRole + 1,
        ObjectIdRole,
        NameRole,
        AvatarRole,
        MemberCountTextRole,
    };
    Q_ENUM(Role)

    explicit GroupListModel(QObject *parent = nullptr);
    ~GroupListModel() override;

    // The conversation's own name, else its info's name, else "群聊".
    static QString nameOf(const ConversationModel &conversation);
    // The number of member ids in the info and "人".
    static QString memberCountText(const ConversationModel &conversation);

    // Keeps the conversations of type "group" out of `conversations`, in their order.
    void setConversations(const QList<ConversationModel> &conversations);

    int count() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    template <typename>
    friend class KeyedRows;

    static QVariant roleValue(const ConversationModel &conversation, int role);

    KeyedRows<ConversationModel> m_rows;
};
