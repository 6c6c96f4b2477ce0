#pragma once

#include "core/models/contact_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <optional>

class AuthProvider;
class ContactProvider;

// The state of the friend-request form: the user invited (the ContactModel
// the page was opened with), the greeting, remark name and memo as typed,
// and the tags the contact is to get, in the order the tag picker returned
// them. "发送" sends them as they stand, trimmed, without any check; every
// press sends one request. A successful send closes the page; a refused one
// keeps every input. An answer that comes after the page closed, or after
// another user signed in, does nothing.
class SendFriendRequestController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The ContactModel the page was opened with; read again whenever it is set.
    Q_PROPERTY(QVariant argument READ argument WRITE setArgument NOTIFY argumentChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY argumentChanged)
    Q_PROPERTY(QString nickname READ nickname NOTIFY argumentChanged)
    Q_PROPERTY(QString avatar READ avatar NOTIFY argumentChanged)
    // The user's phone; empty without one.
    Q_PROPERTY(QString phone READ phone NOTIFY argumentChanged)
    Q_PROPERTY(QString greeting READ greeting WRITE setGreeting NOTIFY greetingChanged)
    Q_PROPERTY(QString remarkName READ remarkName WRITE setRemarkName NOTIFY remarkNameChanged)
    Q_PROPERTY(QString memo READ memo WRITE setMemo NOTIFY memoChanged)
    Q_PROPERTY(QStringList tags READ tags NOTIFY tagsChanged)

public:
    explicit SendFriendRequestController(QQuickItem *parent = nullptr);
    ~SendFriendRequestController() override;

    // "我是" and the nickname of the user signed in; "我是" alone without
    // a user or a nickname.
    static QString initialGreeting(const std::optional<UserModel> &currentUser);

    QVariant argument() const { return m_argumentValue; }
    void setArgument(const QVariant &argument);
    const std::optional<ContactModel> &contact() const { return m_contact; }

    QString displayName() const;
    QString nickname() const;
    QString avatar() const;
    QString phone() const;
    QString greeting() const { return m_greeting; }
    void setGreeting(const QString &greeting);
    QString remarkName() const { return m_remarkName; }
    void setRemarkName(const QString &remarkName);
    QString memo() const { return m_memo; }
    void setMemo(const QString &memo);
    QStringList tags() const { return m_tags; }

    // A chip's tap: the tag at `index` leaves the list.
    Q_INVOKABLE void removeTag(int index);
    // "添加标签": takes the keyboard focus from the fields and opens the picker.
    Q_INVOKABLE void addTags();
    // "发送".
    Q_INVOKABLE void send();

    // A list the picker returns replaces the tags whole; back keeps them.
    QCoro::Task<> chooseTags();
    QCoro::Task<> sendRequest();

signals:
    void argumentChanged();
    void greetingChanged();
    void remarkNameChanged();
    void memoChanged();
    void tagsChanged();

protected:
    void componentComplete() override;

private:
    bool isShown() const { return window() != nullptr; }
    QString currentUserId() const;

    QPointer<ContactProvider> m_contacts;
    QPointer<AuthProvider> m_auth;
    QVariant m_argumentValue;
    std::optional<ContactModel> m_contact;
    QString m_greeting;
    QString m_remarkName;
    QString m_memo;
    QStringList m_tags;
};
