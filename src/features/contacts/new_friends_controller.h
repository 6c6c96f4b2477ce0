#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <optional>

class AuthProvider;
class ContactProvider;
class FriendApplyListModel;

Q_MOC_INCLUDE("features/contacts/friend_apply_list_model.h")

// The state of the friend-request page: the store's requests as rows, a load
// of them once the page has drawn its first frame, and the answers to them.
// Each row runs at most one answer at a time; a row gone by the time its
// answer returns shows nothing.
class NewFriendsController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(FriendApplyListModel *model READ model CONSTANT)

public:
    explicit NewFriendsController(QQuickItem *parent = nullptr);
    ~NewFriendsController() override;

    FriendApplyListModel *model() const { return m_model; }

    // Opens the contact page of the request's other side.
    Q_INVOKABLE void open(const QString &requestId);
    Q_INVOKABLE void accept(const QString &requestId);
    // Asks for a reason first; nothing is sent when it is cancelled.
    Q_INVOKABLE void reject(const QString &requestId);
    // The greetings of a request for the all-messages dialog, each
    // {"label", "own", "message"}.
    Q_INVOKABLE QVariantList messageEntries(const QString &requestId) const;

    QCoro::Task<> answer(bool accept, QString requestId);

protected:
    void componentComplete() override;

private:
    QString currentUserId() const;
    // The request is still listed, on the page and in the store.
    bool isListed(const QString &requestId) const;
    void refresh();
    void setProcessing(const QString &requestId, bool processing);
    void loadAfterFirstFrame();
    QCoro::Task<> load();

    FriendApplyListModel *m_model;
    QPointer<ContactProvider> m_contacts;
    QPointer<AuthProvider> m_auth;
    QSet<QString> m_processing;
    QMetaObject::Connection m_waitForWindow;
};
