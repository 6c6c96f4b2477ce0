#pragma once

#include "core/models/contact_model.h"
#include "core/models/conversation_model.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <optional>

class ChatProvider;
class ContactProvider;

// The settings page of a one-to-one conversation ("/chat-single-detail").
// Placed inside the page, it shows the chat store's record of the route's
// conversation (and follows the store's changes to it): the peer, the user's
// mute and pin settings; it opens the peer's contact page, starts a group
// with the peer and clears the history.
class ChatSingleDetailState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The route's ConversationModel; its objectId names the record shown.
    Q_PROPERTY(QVariant conversation READ conversation WRITE setConversation NOTIFY conversationChanged)
    // Whether the store holds the record; the page says "无效的会话信息" otherwise.
    Q_PROPERTY(bool isFound READ isFound NOTIFY shownChanged)
    Q_PROPERTY(bool hasPeer READ hasPeer NOTIFY shownChanged)
    // Both empty without a peer.
    Q_PROPERTY(QString peerAvatar READ peerAvatar NOTIFY shownChanged)
    Q_PROPERTY(QString peerNickname READ peerNickname NOTIFY shownChanged)
    // The contact's remark name when it has one, else the nickname.
    Q_PROPERTY(QString peerName READ peerName NOTIFY shownChanged)
    Q_PROPERTY(bool isMute READ isMute NOTIFY shownChanged)
    Q_PROPERTY(bool isTop READ isTop NOTIFY shownChanged)

public:
    explicit ChatSingleDetailState(QQuickItem *parent = nullptr);
    ~ChatSingleDetailState() override;

    // The first conversation whose objectId is `id`, else the first whose
    // conversation-info id is; none for an empty id.
    static std::optional<ConversationModel> getConversation(const QList<ConversationModel> &conversations,
                                                            const QString &id);

    QVariant conversation() const { return m_conversation; }
    void setConversation(const QVariant &conversation);
    // The record shown; none when the store does not hold it.
    const std::optional<ConversationModel> &shownConversation() const { return m_shown; }

    bool isFound() const { return m_shown.has_value(); }
    bool hasPeer() const { return m_shown && m_shown->toUser; }
    QString peerAvatar() const;
    QString peerNickname() const;
    QString peerName() const { return m_peerName; }
    bool isMute() const { return m_shown && m_shown->isMute; }
    bool isTop() const { return m_shown && m_shown->isTop; }

    // Opens "/contact-detail" with the peer's contact (or a stand-alone one);
    // nothing without a peer.
    Q_INVOKABLE void navigateToContactDetail();
    // Reloads the contacts, lets the user pick members (the peer ticked) and
    // replaces this page by the chat of the group made of them.
    Q_INVOKABLE void handleCreateGroup();
    // The switches: the store's setting for the record, shown once stored.
    Q_INVOKABLE void setMute(bool isMute);
    Q_INVOKABLE void setTop(bool isTop);
    // Asks, then clears the history; the outcome in a snack bar.
    Q_INVOKABLE void showClearHistoryDialog();

signals:
    void conversationChanged();
    void shownChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void attach();
    // Looks the record up again; a different record (or peer name) redraws.
    void refresh();
    bool isMounted() const;
    QString currentUserId() const;
    QCoro::Task<> createGroup();
    QCoro::Task<> clearHistory();

    QVariant m_conversation;
    QString m_recordId;
    std::optional<ConversationModel> m_shown;
    QString m_peerName;
    QPointer<ChatProvider> m_chat;
    QPointer<ContactProvider> m_contacts;
    bool m_complete = false;
};
