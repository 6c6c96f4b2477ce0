#pragma once

#include "core/api/contact_api.h"
#include "core/models/contact_model.h"
#include "core/models/contact_request_model.h"
#include "core/models/iso_date_time.h"
#include "core/providers/base_provider.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QQuickItem;

// Users of one letter group (see PinyinInitial), in the order they were given.
struct MemberGroup
{
    QString initial;
    QList<UserModel> users;
};

// Contacts of one letter group (the initial of their user's nickname), in the order they were given.
struct ContactGroup
{
    QString initial;
    QList<ContactModel> contacts;
};

// The app-wide contact store: the signed-in user's contacts and friend
// requests, in memory only, refilled from the server in every session and
// emptied at sign-out. Every change notifies (coalesced, as every change of a
// BaseProvider).
class ContactProvider : public BaseProvider
{
    Q_OBJECT

public:
    // Over ContactApi::instance().
    explicit ContactProvider(QObject *parent = nullptr);
    explicit ContactProvider(BaseProviderTimings timings, QObject *parent = nullptr);
    explicit ContactProvider(ContactApi &api, BaseProviderTimings timings = {}, QObject *parent = nullptr);
    ~ContactProvider() override;

    // All contacts, sorted by the contact user's nickname in plain UTF-16 code
    // unit order (the remark name plays no part); equal names keep the order
    // in which the contacts were first stored.
    QList<ContactModel> contacts() const;
    // All friend requests, the most recently updated first.
    QList<ContactRequestModel> friendApplies() const;
    // The contact held for this user id; none for an empty id or a non-contact.
    std::optional<ContactModel> getContact(const QString &userId) const;
    bool isFriend(const QString &userId) const;
    // Pending requests addressed to `userId` (the signed-in user): neither the
    // requests the user sent nor answered ones count.
    int unreadFriendRequestCount(const QString &userId) const;

    // The users grouped by the initial of their nickname (PinyinInitial::of);
    // groups in the order of their first user, users in the given order.
    static QList<MemberGroup> getMembersByPinyin(const QList<UserModel> &users);
    // The same grouping of contacts by their user's nickname.
    static QList<ContactGroup> getContactsByPinyin(const QList<ContactModel> &contacts);

    // The incremental sync: pages of contacts changed since the last sync,
    // applied as they arrive, until a page holds fewer than 100, or a full
    // page ends no later than the time it was asked from (a server that reads
    // the time as inclusive would answer it again and again). A failure
    // reaches the caller; pages applied before it stay, and the next sync asks
    // from the same time as this one did. A sync that was under way at a
    // clear() stops quietly without applying what arrives afterwards. The
    // first sync of the process also starts preparing the pinyin conversion
    // on a worker thread, for the grouping by initial that follows.
    QCoro::Task<> loadAllContacts();
    // The newest friend requests, each replacing a held one with its id;
    // requests the reply does not list stay held. A failure reaches the caller.
    QCoro::Task<> loadFriendApplies();

    // The user the server finds for `query`; none when it finds nobody or
    // the request fails. A contact held for that user takes the fresh user
    // record (notifies). An answer that arrives after a clear() belongs to the
    // previous session: it gives none and changes nothing.
    QCoro::Task<std::optional<UserModel>> searchUser(QString query);
    // Asks the server for one user: as a contact, the contact is stored (the
    // user goes into the user cache) and its user given; as a mere user, the
    // user goes into the cache and a contact held for them is dropped (they
    // are one no longer). None on a failure (logged; nothing changes) or an
    // answer of neither kind.
    QCoro::Task<std::optional<UserModel>> refreshContact(QString userId);

    // Sends a friend request with the greeting `message` to `toUserId`, with
    // the remark name, memo and tags the contact is to get (null when not
    // given). True once the server accepted it; a failure is kept as the
    // error text. Nothing is stored: the request is held once the server
    // reports it (its event or the next load).
    QCoro::Task<bool> sendFriendApply(QString message, QString toUserId, std::optional<QString> remarkName = {},
                                      std::optional<QString> memo = {}, std::optional<QStringList> tags = {});
    // Answers the friend request `requestId`, with `message` as the reason
    // when given. Once the server took the answer the held request reads
    // "accepted" or "rejected", and an acceptance syncs the contacts so that
    // the new contact is held when this completes; the result is true then,
    // also when that sync fails (it is logged: the contact comes with the
    // next sync). A refusal is kept as the error text and gives false.
    QCoro::Task<bool> handleFriendApply(bool accept, QString requestId, std::optional<QString> message = {});

    // Changes of the contact held for the user id `userId`, sent under the
    // contact's own id. A user who is no contact gives false and nothing is
    // sent; a refusal is kept as the error text, gives false and leaves the
    // held contact as it was. On success the held contact takes the change
    // (a blocked user stays a contact; a deleted one is dropped).
    QCoro::Task<bool> blockUser(QString userId);
    QCoro::Task<bool> unblockUser(QString userId);
    QCoro::Task<bool> deleteContact(QString userId);
    // The values given replace the contact's own, in the store and on the
    // server; those left out stay as they are on both.
    QCoro::Task<bool> setRemark(QString userId, ContactRemark remark);
    // For a peer who removed the user from their contacts: asks for a
    // greeting ("添加好友") over `context` and sends a friend request to
    // `userId`, then tells the outcome in a snack bar. One dialog at a time:
    // a call while one is open, or its request runs, does nothing. Stops
    // quietly when the view closed or the session changed meanwhile.
    QCoro::Task<> showReAddFriendDialog(QQuickItem *context, QString userId);

    // A new friend request pushed by the server.
    void addFriendApply(const ContactRequestModel &request);
    // An answered request: {"apply_id", "status"}. The held request takes the
    // new status (kept when "status" is absent); an unknown id changes nothing.
    void handleFriendApplyHandled(const QJsonObject &data);
    // {"status", "toUserId"}: "delete" with a user id drops that contact at
    // once; anything else starts a sync in the background, whose failure is
    // only logged.
    void handleContactUpdate(const QJsonObject &data);

    // Sign-out: forgets the contacts, friend requests and the last sync time,
    // so the next sync starts from scratch.
    Q_INVOKABLE void clear();

private:
    // A stored value with the position of its first storing, which the sorted
    // reads use to break ties: the stores behave as maps in insertion order.
    template <typename T>
    struct Held
    {
        quint64 order;
        T value;
    };

    enum class ContactChange { block, unblock, remove, remark };

    QCoro::Task<> syncContacts();
    QCoro::Task<> fetchFriendApplies();
    // A sync whose failure is logged, not passed on.
    QCoro::Task<> syncLoggingFailure();
    QCoro::Task<> postFriendApply(QJsonObject body);
    QCoro::Task<> answerFriendApply(bool accept, QString requestId, std::optional<QString> message);
    QCoro::Task<bool> changeContact(ContactChange change, QString userId, ContactRemark remark);
    // True when a contact was held for `userId` and the server took the change.
    QCoro::Task<bool> sendContactChange(ContactChange change, QString userId, ContactRemark remark);
    QCoro::Task<> contactChangeRequest(ContactChange change, const QString &contactId, const ContactRemark &remark);
    // Replaces the value held under `key` in `entries` in place, or adds it after all others.
    template <typename T>
    void store(QHash<QString, Held<T>> &entries, const QString &key, const T &value);

    ContactApi &m_api;
    QHash<QString, Held<ContactModel>> m_contacts;        // by the contact user's objectId
    QHash<QString, Held<ContactRequestModel>> m_requests; // by the request's objectId
    quint64 m_nextOrder = 0;
    // The newest updatedAt among the contacts held after the last completed
    // sync: where the next one starts.
    std::optional<IsoDateTime> m_lastSyncTime;
    // Moves with clear(): a load that began before it belongs to the previous session.
    quint64 m_generation = 0;
    // From the opening of the re-add dialog until its request is answered.
    bool m_reAddDialogOpen = false;
};
