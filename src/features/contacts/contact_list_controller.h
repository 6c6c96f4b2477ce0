#pragma once

#include "core/models/conversation_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

class AuthProvider;
class ChatProvider;
class ContactListModel;
class ContactProvider;

Q_MOC_INCLUDE("features/contacts/contact_list_model.h")

// The state of the contacts tab: the contacts in letter sections, the
// friend count, the friend-request badge, and which page the tab opened.
//
// Pages open through CustomNavigator (the detail panel in the wide layout,
// the main navigator in the narrow one), each under a key: a contact's user
// id, or the route of a fixed cell or of the search. The row or cell whose
// key is open is drawn selected; tapping it again closes its page, and the
// key is cleared when its page is popped.
class ContactListController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ContactListModel *model READ model CONSTANT)
    Q_PROPERTY(int friendCount READ friendCount NOTIFY contactsChanged)
    Q_PROPERTY(QString friendCountText READ friendCountText NOTIFY contactsChanged)
    // What the "新的朋友" cell's badge says; empty for no badge (a chevron).
    Q_PROPERTY(QString requestBadgeText READ requestBadgeText NOTIFY requestBadgeTextChanged)
    Q_PROPERTY(QString openKey READ openKey NOTIFY openKeyChanged)
    // "/global-search" while the search opened here is open, else empty.
    Q_PROPERTY(QString searchMarker READ searchMarker NOTIFY searchMarkerChanged)

public:
    static constexpr auto kContactDetail = "/contact-detail";
    static constexpr auto kNewFriends = "/new-friends";
    static constexpr auto kTagList = "/tag-list";
    static constexpr auto kGlobalSearch = "/global-search";
    static constexpr auto kChat = "/chat";

    explicit ContactListController(QQuickItem *parent = nullptr);
    ~ContactListController() override;

    // "N 个朋友".
    static QString friendCountText(int count);

    ContactListModel *model() const { return m_model; }
    // Every contact held, blocked ones too.
    int friendCount() const;
    QString friendCountText() const { return friendCountText(friendCount()); }
    QString requestBadgeText() const;
    QString openKey() const { return m_openKey; }
    QString searchMarker() const { return m_searchMarker; }

    // A contact row: its detail page opens, or closes when it is open.
    Q_INVOKABLE void tapContact(const QVariant &contact);
    Q_INVOKABLE void tapNewFriends();
    Q_INVOKABLE void tapTags();
    // The user's own file-transfer conversation, made locally when the
    // chat store does not hold it yet, opened as the current one.
    Q_INVOKABLE void tapFileTransfer();
    // The search bar: the global search opens, or closes when it is open.
    Q_INVOKABLE void tapSearch();

    // Closes what the navigator shows; then, unless `key` was the open
    // one (a second tap closes it), opens `route` with `arguments` under
    // `key` and clears the key once that page is popped.
    QCoro::Task<> pushNamed(QString key, QString route, QVariant arguments = {});
    // The file-transfer conversation, found in the chat store or added to
    // it, made current and opened in "/chat".
    QCoro::Task<> openFileTransfer();
    QCoro::Task<> openSearch();

signals:
    void contactsChanged();
    void requestBadgeTextChanged();
    void openKeyChanged();
    void searchMarkerChanged();

protected:
    void componentComplete() override;

private:
    QString currentUserId() const;
    void refreshContacts();
    void setOpenKey(const QString &key);
    void setSearchMarker(const QString &marker);

    ContactListModel *m_model;
    QPointer<ContactProvider> m_contacts;
    QPointer<ChatProvider> m_chat;
    QPointer<AuthProvider> m_auth;
    QString m_openKey;
    QString m_searchMarker;
    QString m_requestBadgeText;
};
