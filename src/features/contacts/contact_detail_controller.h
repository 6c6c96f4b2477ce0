#pragma once

#include "core/models/contact_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>
#include <QVariantList>

#include <optional>

class AuthProvider;
class ChatProvider;
class ContactProvider;

// The state of a user's card: which record it shows (the store's contact,
// else the user refreshed from the server, else the record it was opened
// with), the texts of its header and of "更多资料", and its actions. It
// follows the contact store and the signed-in user at once.
class ContactDetailController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The ContactModel the page was opened with.
    Q_PROPERTY(QVariant argument READ argument WRITE setArgument NOTIFY argumentChanged)
    Q_PROPERTY(bool hasContact READ hasContact NOTIFY changed)
    Q_PROPERTY(QString userId READ userId NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString nickname READ nickname NOTIFY changed)
    Q_PROPERTY(QString avatar READ avatar NOTIFY changed)
    // "male", "female" or "".
    Q_PROPERTY(QString genderIcon READ genderIcon NOTIFY changed)
    Q_PROPERTY(QString nicknameLine READ nicknameLine NOTIFY changed)
    Q_PROPERTY(QString phoneLine READ phoneLine NOTIFY changed)
    Q_PROPERTY(QString regionLine READ regionLine NOTIFY changed)
    Q_PROPERTY(QString signatureLine READ signatureLine NOTIFY changed)
    // [{label, value, tags}]
    Q_PROPERTY(QVariantList moreRows READ moreRows NOTIFY changed)
    Q_PROPERTY(bool isFriend READ isFriend NOTIFY changed)
    Q_PROPERTY(bool isOwnCard READ isOwnCard NOTIFY changed)
    // "发消息", "添加到通讯录", or "" for no button.
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)

public:
    explicit ContactDetailController(QQuickItem *parent = nullptr);
    ~ContactDetailController() override;

    QVariant argument() const { return m_argumentValue; }
    void setArgument(const QVariant &argument);

    std::optional<ContactModel> shownContact() const;
    bool hasContact() const { return shownContact().has_value(); }
    QString userId() const { return m_userId; }
    QString displayName() const;
    QString nickname() const;
    QString avatar() const;
    QString genderIcon() const;
    QString nicknameLine() const;
    QString phoneLine() const;
    QString regionLine() const;
    QString signatureLine() const;
    QVariantList moreRows() const;
    bool isFriend() const;
    bool isOwnCard() const;
    QString buttonText() const;

    // The avatar shown large; nothing without a picture.
    Q_INVOKABLE void tapAvatar();
    // "发消息" or "添加到通讯录".
    Q_INVOKABLE void pressButton();
    Q_INVOKABLE void openSettings();

    QCoro::Task<> loadLatestUser();
    // The chat with the shown user: the chat store's, else one made here as
    // the current one; then "/chat".
    QCoro::Task<> sendMessage();
    QCoro::Task<> openSettingsPage();

signals:
    void argumentChanged();
    void changed();

protected:
    void componentComplete() override;

private:
    QString currentUserId() const;
    // The store's contact, else the argument (settings and chats take no refreshed user).
    std::optional<ContactModel> storedOrArgument() const;
    void addFriend();

    QPointer<ContactProvider> m_contacts;
    QPointer<AuthProvider> m_auth;
    QPointer<ChatProvider> m_chat;
    QVariant m_argumentValue;
    std::optional<ContactModel> m_argument;
    std::optional<ContactModel> m_refreshed;
    QString m_userId;
    bool m_loaded = false;
};
