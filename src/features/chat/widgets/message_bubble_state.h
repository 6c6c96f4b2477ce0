#pragma once

#include "core/models/user_model.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <memory>
#include <optional>

class AppProviders;
class UserService;
class MessageTransferProgressNotifier;

// What a message bubble knows beyond its row's values: who sent the message,
// whether it mentions the signed-in user, and the live transfer progress of
// its file. The sender comes, first that applies, from the signed-in user
// (own messages), the conversation's member record of the sender, the
// process-wide cache of senders, or the server (UserService, which shares one
// request per id); a lookup that ends after the row moved on to another
// message changes nothing. Rows are recycled while a list scrolls: every
// value follows the row's current message.
class MessageBubbleState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The message drawn (a MessageModel).
    Q_PROPERTY(QVariant message READ message WRITE setMessage NOTIFY messageChanged)
    // The member record of the sender from the conversation's member list (a
    // UserModel), or undefined; one naming somebody else is ignored.
    Q_PROPERTY(QVariant senderInfo READ senderInfo WRITE setSenderInfo NOTIFY senderInfoChanged)
    // The resolved sender (a UserModel), undefined while unknown.
    Q_PROPERTY(QVariant sender READ qmlSender NOTIFY senderChanged)
    Q_PROPERTY(bool hasSender READ hasSender NOTIFY senderChanged)
    Q_PROPERTY(bool isOwn READ isOwn NOTIFY senderChanged)
    // The signed-in user (a UserModel), undefined when nobody is.
    Q_PROPERTY(QVariant currentUser READ qmlCurrentUser NOTIFY senderChanged)
    Q_PROPERTY(bool isMentionedMe READ isMentionedMe NOTIFY senderChanged)
    // The message's MessageTransferProgressNotifier (uploadPercent, downloadPercent), or null.
    Q_PROPERTY(QObject *transferProgress READ transferProgress NOTIFY transferProgressChanged)

public:
    explicit MessageBubbleState(QObject *parent = nullptr);
    ~MessageBubbleState() override;

    QVariant message() const { return m_messageValue; }
    void setMessage(const QVariant &message);
    QVariant senderInfo() const { return m_senderInfoValue; }
    void setSenderInfo(const QVariant &senderInfo);

    const std::optional<UserModel> &sender() const { return m_sender; }
    QVariant qmlSender() const { return m_sender ? QVariant::fromValue(*m_sender) : QVariant(); }
    bool hasSender() const { return m_sender.has_value(); }
    bool isOwn() const;
    QVariant qmlCurrentUser() const;
    bool isMentionedMe() const;
    QObject *transferProgress() const;

    // Opens the contact page of a user tapped on their avatar: the held
    // contact, else a page built from the user alone. The signed-in user's own
    // avatar opens nothing.
    Q_INVOKABLE void openAvatarContact(const QVariant &user);

    // Senders known so far, by user id, shared by every bubble of the process.
    static QHash<QString, UserModel> &userCache();
    // The service bubbles ask for unknown senders; null for UserService::instance().
    static void setUserServiceForTesting(UserService *service);

signals:
    void messageChanged();
    void senderInfoChanged();
    void senderChanged();
    void transferProgressChanged();

private:
    AppProviders *appProviders() const;
    std::optional<UserModel> currentUser() const;
    // The sender as far as it is known without a request; stores a member record in the cache.
    std::optional<UserModel> knownSender();
    void resolveSender();
    void setSender(const std::optional<UserModel> &sender);
    QCoro::Task<> fetchSender(QString userId, quint64 generation);

    QVariant m_messageValue;
    QString m_objectId;
    QString m_senderId;
    QStringList m_mentionIds;
    QVariant m_senderInfoValue;
    std::optional<UserModel> m_senderInfo;
    std::optional<UserModel> m_sender;
    // Raised whenever the sender is looked up afresh: an older lookup's answer is dropped.
    quint64 m_generation = 0;
    bool m_fetchQueued = false;
    std::shared_ptr<MessageTransferProgressNotifier> m_progress;
};
