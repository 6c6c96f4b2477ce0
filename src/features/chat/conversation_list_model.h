#pragma once

#include "core/models/conversation_model.h"
#include "features/chat/keyed_rows.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The rows of the messages tab: the chat store's conversations in the store's
// display order, one row per conversation-info id. The store hands over every
// new list; the model turns the difference into the fewest row signals
// (removals, insertions, single-row moves, then one dataChanged per row whose
// shown values changed), so that a view keeps its scroll position, its
// delegates and any running drag-hover while the list changes under it.
//
// Roles: conversation (the ConversationModel), objectId, conversationId (the
// conversation-info id), type (the conversation-info type, which picks the
// row's name and avatar), title, avatar, lastMessagePreview, activityTime (the
// time the row shows), unreadCount, isTop, isMute.
class ConversationListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The chat store owns the conversation list")

public:
    enum Role {
        ConversationRole = Qt::UserRole + 1,
        ObjectIdRole,
        ConversationIdRole,
        TypeRole,
        TitleRole,
        AvatarRole,
        LastMessagePreviewRole,
        ActivityTimeRole,
        UnreadCountRole,
        IsTopRole,
        IsMuteRole,
    };
    Q_ENUM(Role)

    explicit ConversationListModel(QObject *parent = nullptr);
    ~ConversationListModel() override;

    // The store's list after a change, already in display order. Rows are
    // matched by conversation-info id: rows whose id left are removed, new
    // ones inserted where they belong, rows out of order moved (as few as
    // keep the others in place), and a row whose shown values changed gets one
    // dataChanged naming only those roles. An identical list emits nothing.
    // A list that holds one id twice cannot be matched by id and resets.
    void setConversations(const QList<ConversationModel> &conversations);
    // Replaces every row with one model reset: the first load, a load that
    // replaces the list, sign-out.
    void resetConversations(const QList<ConversationModel> &conversations);

    // The signed-in user's id: group previews begin with "我: " for the
    // user's own messages and recalls are worded for who recalled. Rows whose
    // preview changes get a dataChanged.
    void setCurrentUserId(const QString &userId);
    // Contact user id → the remark name the user gave that contact; a
    // one-to-one conversation with a contact that has one shows it as title.
    // Rows whose title changes get a dataChanged.
    void setRemarkNames(const QHash<QString, QString> &remarkNames);

    // The conversation of `row`; none outside the rows.
    std::optional<ConversationModel> conversationAt(int row) const { return m_rows.valueAt(row); }
    // The row of the conversation with this conversation-info id, or -1.
    int rowOf(const QString &conversationId) const { return int(m_rows.rowOf(conversationId)); }

    // What a row shows as its name: a one-to-one conversation the contact's
    // remark name (`remarkName`, empty when there is none) or else the other
    // user's nickname; a group the user's own name for it, else the group's
    // name, else "群聊"; the file-transfer, temporary and system conversations
    // fixed names; any other type "未知会话".
    static QString titleOf(const ConversationModel &conversation, const QString &remarkName);
    // The avatar a row shows: the other user's for a one-to-one conversation,
    // the group's for a group, none for the others.
    static QString avatarOf(const ConversationModel &conversation);
    // The second line of a row: the dismissed or left state, else the last
    // message's preview (none when there is no last message or the user
    // cleared the history after it), with "[N条] " in front for two or more
    // unread messages.
    static QString previewOf(const ConversationModel &conversation, const QString &myUserId);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    template <typename>
    friend class KeyedRows;

    QVariant roleValue(const ConversationModel &conversation, int role) const;
    QString remarkNameOf(const ConversationModel &conversation) const;
    // dataChanged of `role` for every row whose value `change` changed.
    template <typename Change>
    void changeRole(int role, Change change);

    KeyedRows<ConversationModel> m_rows;
    QString m_currentUserId;
    QHash<QString, QString> m_remarkNames;
};
