#include "features/contacts/contact_provider.h"

#include "core/models/model_json.h"
#include "core/services/user_service.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/pinyin_initial.h"
#include "shared/constants/theme_extensions.h"
#include "shared/utils/dialog_utils.h"

#include <QJsonValue>
#include <QPointer>
#include <QQuickItem>
#include <QScopeGuard>
#include <QThreadPool>

#include <algorithm>
#include <functional>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {
const auto kContactProviderTag = u"ContactProvider"_s;

const auto kReAddDialogTitle = u"添加好友"_s;
const auto kReAddDialogHint = u"请输入招呼信息"_s;
const auto kReAddDialogConfirm = u"添加"_s;
const auto kFriendApplySentText = u"好友申请已发送"_s;
const auto kFriendApplyFailedText = u"好友申请发送失败"_s;

bool isMounted(const QPointer<QQuickItem> &view)
{
    return view && view->window();
}

// A page this full may have more behind it; a shorter one (an empty one too) is the last.
constexpr qsizetype kContactSyncPageSize = 100;

// The values of a store ordered by `before`, equal ones in the order of
// their first storing. Pointers are sorted and each value copied once: a
// contact is a large record, and the list is read whole at every redraw.
template <typename T, typename Held, typename Before>
QList<T> sortedValues(const QHash<QString, Held> &store, Before before)
{
    QList<const Held *> held;
    held.reserve(store.size());
    for (const Held &entry : store)
        held.append(&entry);
    std::sort(held.begin(), held.end(), [&before](const Held *a, const Held *b) {
        if (before(a->value, b->value)) return true;
        if (before(b->value, a->value)) return false;
        return a->order < b->order;
    });
    QList<T> values;
    values.reserve(held.size());
    for (const Held *entry : std::as_const(held))
        values.append(entry->value);
    return values;
}

// ICU makes its Han-to-Latin transliterator from large rule tables, some
// 130 ms on a desktop: far longer than a frame. The first sync of the process
// (a session's start) has it made on a worker, so that the contact list's
// first grouping by initial finds it ready; a grouping that comes sooner
// waits only for the rest of it.
void preparePinyinInBackground()
{
    static std::once_flag started;
    std::call_once(started, [] { QThreadPool::globalInstance()->start([] { PinyinInitial::spell(U'中'); }); });
}

// Items grouped by the initial of their name: groups in the order of their
// first item, items in the order given. Each group's list is sized before it
// is filled, so every item is copied once and no list grows by reallocation:
// a contact is over a kilobyte, and a list of thousands is grouped at every
// redraw of the contact list.
template <typename Group, auto Items, typename Item, typename NameOf>
QList<Group> groupedByInitial(const QList<Item> &items, NameOf nameOf)
{
    QList<Group> groups;
    QHash<QString, qsizetype> groupIndex;
    QList<qsizetype> groupOf;
    groupOf.reserve(items.size());
    QList<qsizetype> sizes;
    for (const Item &item : items) {
        QString initial = PinyinInitial::of(nameOf(item));
        auto found = groupIndex.constFind(initial);
        if (found == groupIndex.cend()) {
            found = groupIndex.insert(initial, groups.size());
            groups.append({std::move(initial), {}});
            sizes.append(0);
        }
        groupOf.append(*found);
        ++sizes[*found];
    }
    for (qsizetype i = 0; i < groups.size(); ++i)
        (groups[i].*Items).reserve(sizes.at(i));
    for (qsizetype i = 0; i < items.size(); ++i)
        (groups[groupOf.at(i)].*Items).append(items.at(i));
    return groups;
}
} // namespace

ContactProvider::ContactProvider(QObject *parent)
    : ContactProvider(BaseProviderTimings{}, parent)
{
}

ContactProvider::ContactProvider(BaseProviderTimings timings, QObject *parent)
    : ContactProvider(ContactApi::instance(), timings, parent)
{
}

ContactProvider::ContactProvider(ContactApi &api, BaseProviderTimings timings, QObject *parent)
    : BaseProvider(timings, parent)
    , m_api(api)
{
}

ContactProvider::~ContactProvider() = default;

QList<MemberGroup> ContactProvider::getMembersByPinyin(const QList<UserModel> &users)
{
    return groupedByInitial<MemberGroup, &MemberGroup::users>(users,
                                                              [](const UserModel &user) { return user.nickname; });
}

QList<ContactGroup> ContactProvider::getContactsByPinyin(const QList<ContactModel> &contacts)
{
    return groupedByInitial<ContactGroup, &ContactGroup::contacts>(
        contacts, [](const ContactModel &contact) { return contact.user.nickname; });
}

QList<ContactModel> ContactProvider::contacts() const
{
    // QString compares UTF-16 code units: no collation, and a character
    // outside the BMP (a surrogate pair) sorts before U+E000 to U+FFFF.
    return sortedValues<ContactModel>(
        m_contacts, [](const ContactModel &a, const ContactModel &b) { return a.user.nickname < b.user.nickname; });
}

QList<ContactRequestModel> ContactProvider::friendApplies() const
{
    return sortedValues<ContactRequestModel>(
        m_requests,
        [](const ContactRequestModel &a, const ContactRequestModel &b) { return a.updatedAt > b.updatedAt; });
}

std::optional<ContactModel> ContactProvider::getContact(const QString &userId) const
{
    if (userId.isEmpty()) return std::nullopt;
    const auto found = m_contacts.constFind(userId);
    if (found == m_contacts.cend()) return std::nullopt;
    return found->value;
}

bool ContactProvider::isFriend(const QString &userId) const
{
    return m_contacts.contains(userId);
}

int ContactProvider::unreadFriendRequestCount(const QString &userId) const
{
    return int(std::count_if(m_requests.cbegin(), m_requests.cend(), [&](const Held<ContactRequestModel> &held) {
        return held.value.status == u"pending" && held.value.toUserId == userId;
    }));
}

QCoro::Task<> ContactProvider::loadAllContacts()
{
    preparePinyinInBackground();
    co_await runWithLoading(std::bind_front(&ContactProvider::syncContacts, this));
}

QCoro::Task<> ContactProvider::syncContacts()
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    std::optional<IsoDateTime> cursor = m_lastSyncTime;
    while (true) {
        const QList<ContactModel> page = co_await m_api.getContactList(cursor);
        // Signed out meanwhile: the page is the previous user's.
        if (!self || m_generation != generation) co_return;
        for (const ContactModel &contact : page) {
            if (contact.status == u"delete")
                m_contacts.remove(contact.user.objectId);
            else
                store(m_contacts, contact.user.objectId, contact);
        }
        if (page.size() < kContactSyncPageSize) break;
        // A server that reads the time as inclusive answers a full page of
        // contacts of one time with that same page forever: only a cursor that
        // moves on asks for more.
        const IsoDateTime next = page.constLast().updatedAt;
        if (cursor && next <= *cursor) break;
        cursor = next;
    }
    // A deletion's own time is not kept: its entry is gone, so the next sync
    // may hear of it again, to no effect.
    m_lastSyncTime.reset();
    for (const Held<ContactModel> &held : std::as_const(m_contacts)) {
        if (!m_lastSyncTime || held.value.updatedAt > *m_lastSyncTime) m_lastSyncTime = held.value.updatedAt;
    }
}

QCoro::Task<> ContactProvider::loadFriendApplies()
{
    co_await runWithLoading(std::bind_front(&ContactProvider::fetchFriendApplies, this));
}

QCoro::Task<> ContactProvider::fetchFriendApplies()
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    const QList<ContactRequestModel> requests = co_await m_api.getFriendApplyList();
    if (!self || m_generation != generation) co_return;
    for (const ContactRequestModel &request : requests)
        store(m_requests, request.objectId, request);
}

QCoro::Task<std::optional<UserModel>> ContactProvider::searchUser(QString query)
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    ContactApi &api = m_api;
    std::optional<UserModel> user = co_await api.searchUser(std::move(query));
    if (!self || m_generation != generation) co_return std::nullopt;
    if (!user) co_return std::nullopt;
    const auto held = m_contacts.find(user->objectId);
    if (held != m_contacts.end()) {
        ContactModel::Changes changes;
        changes.user = *user;
        held->value = held->value.copyWith(changes);
        notifyListeners();
    }
    co_return user;
}

QCoro::Task<std::optional<UserModel>> ContactProvider::refreshContact(QString userId)
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    ContactApi &api = m_api;
    try {
        const QJsonObject detail = co_await api.getContactDetail(userId);
        if (!self || m_generation != generation) co_return std::nullopt;
        if (const QJsonValue contact = detail.value("contact"_L1); contact.isObject()) {
            const ContactModel parsed = ContactModel::fromJson(contact.toObject());
            store(m_contacts, userId, parsed);
            UserService::instance().updateCache(parsed.user);
            notifyListeners();
            co_return parsed.user;
        }
        if (const QJsonValue user = detail.value("user"_L1); user.isObject()) {
            const UserModel parsed = UserModel::fromJson(user.toObject());
            UserService::instance().updateCache(parsed);
            if (m_contacts.remove(userId) > 0) notifyListeners();
            co_return parsed;
        }
        co_return std::nullopt;
    } catch (...) {
        Logger::error(u"刷新联系人失败: "_s + ::errorText(std::current_exception()), kContactProviderTag);
        co_return std::nullopt;
    }
}

void ContactProvider::addFriendApply(const ContactRequestModel &request)
{
    Logger::info(u"[ContactProvider] addFriendApply called with applyId: "_s + request.objectId, kContactProviderTag);
    store(m_requests, request.objectId, request);
    notifyListeners();
}

void ContactProvider::handleFriendApplyHandled(const QJsonObject &data)
{
    const auto held = m_requests.find(data.value("apply_id"_L1).toString());
    if (held == m_requests.end()) return;
    const QJsonValue status = data.value("status"_L1);
    if (status.isString()) held->value.status = status.toString();
    notifyListeners();
}

void ContactProvider::handleContactUpdate(const QJsonObject &data)
{
    const QString toUserId = data.value("toUserId"_L1).toString();
    if (data.value("status"_L1).toString() == u"delete" && !toUserId.isEmpty()) {
        m_contacts.remove(toUserId);
        notifyListeners();
        return;
    }
    // Nobody awaits this sync: its failure must not escape into the event loop.
    QCoro::connect(syncLoggingFailure(), this, [] {});
}

QCoro::Task<> ContactProvider::syncLoggingFailure()
{
    try {
        co_await loadAllContacts();
    } catch (...) {
        Logger::error(u"同步联系人失败: "_s + ::errorText(std::current_exception()), kContactProviderTag);
    }
}

void ContactProvider::clear()
{
    ++m_generation;
    m_contacts.clear();
    m_requests.clear();
    m_lastSyncTime.reset();
    notifyListeners();
}

template <typename T>
void ContactProvider::store(QHash<QString, Held<T>> &entries, const QString &key, const T &value)
{
    const auto held = entries.find(key);
    if (held != entries.end())
        held->value = value;
    else
        entries.insert(key, {m_nextOrder++, value});
}

QCoro::Task<bool> ContactProvider::sendFriendApply(QString message, QString toUserId, std::optional<QString> remarkName,
                                                   std::optional<QString> memo, std::optional<QStringList> tags)
{
    QJsonObject body{{u"toUserId"_s, toUserId},
                     {u"message"_s, message},
                     {u"remarkName"_s, ModelJson::toJson(remarkName)},
                     {u"memo"_s, ModelJson::toJson(memo)},
                     {u"tags"_s, ModelJson::toJson(tags)}};
    auto run =
        runWithLoadingAndErrorHandling(std::bind_front(&ContactProvider::postFriendApply, this, std::move(body)));
    co_return co_await run;
}

QCoro::Task<> ContactProvider::postFriendApply(QJsonObject body)
{
    auto send = m_api.sendFriendApply(std::move(body));
    co_await send;
}

QCoro::Task<bool> ContactProvider::handleFriendApply(bool accept, QString requestId, std::optional<QString> message)
{
    auto run = runWithLoadingAndErrorHandling(
        std::bind_front(&ContactProvider::answerFriendApply, this, accept, std::move(requestId), std::move(message)));
    co_return co_await run;
}

QCoro::Task<> ContactProvider::answerFriendApply(bool accept, QString requestId, std::optional<QString> message)
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    auto send = m_api.handleFriendApply(requestId, accept, std::move(message));
    co_await send;
    if (!self || m_generation != generation) co_return;
    if (const auto held = m_requests.find(requestId); held != m_requests.end()) {
        held->value.status = accept ? u"accepted"_s : u"rejected"_s;
        notifyListeners();
    }
    // The answer stands once the server took it: a sync that fails now only
    // delays the new contact to the next one, and must not read as a refusal.
    if (accept) co_await syncLoggingFailure();
}

QCoro::Task<bool> ContactProvider::blockUser(QString userId)
{
    return changeContact(ContactChange::block, std::move(userId), {});
}

QCoro::Task<bool> ContactProvider::unblockUser(QString userId)
{
    return changeContact(ContactChange::unblock, std::move(userId), {});
}

QCoro::Task<bool> ContactProvider::deleteContact(QString userId)
{
    return changeContact(ContactChange::remove, std::move(userId), {});
}

QCoro::Task<bool> ContactProvider::setRemark(QString userId, ContactRemark remark)
{
    return changeContact(ContactChange::remark, std::move(userId), std::move(remark));
}

QCoro::Task<bool> ContactProvider::changeContact(ContactChange change, QString userId, ContactRemark remark)
{
    auto run = runWithErrorHandling(
        std::bind_front(&ContactProvider::sendContactChange, this, change, std::move(userId), std::move(remark)));
    const std::optional<bool> changed = co_await run;
    co_return changed.value_or(false);
}

QCoro::Task<bool> ContactProvider::sendContactChange(ContactChange change, QString userId, ContactRemark remark)
{
    // Held under the user id; the server knows the contact by its own id.
    const std::optional<ContactModel> held = getContact(userId);
    if (!held) co_return false;
    const QPointer self(this);
    const quint64 generation = m_generation;
    auto send = contactChangeRequest(change, held->objectId, remark);
    co_await send;
    // The server took it; after a sign-out the store is no longer that user's.
    if (!self || m_generation != generation) co_return true;

    if (change == ContactChange::remove) {
        m_contacts.remove(userId);
    } else if (const auto entry = m_contacts.find(userId); entry != m_contacts.end()) {
        // The entry as it is now: a sync may have replaced it meanwhile.
        ContactModel::Changes changes;
        if (change == ContactChange::block) changes.isBlocked = true;
        if (change == ContactChange::unblock) changes.isBlocked = false;
        if (change == ContactChange::remark) {
            changes.remarkName = remark.remarkName;
            changes.tags = remark.tags;
            changes.phones = remark.phones;
            changes.memo = remark.memo;
        }
        entry->value = entry->value.copyWith(changes);
    }
    notifyListeners();
    co_return true;
}

QCoro::Task<> ContactProvider::contactChangeRequest(ContactChange change, const QString &contactId,
                                                    const ContactRemark &remark)
{
    switch (change) {
    case ContactChange::block:
        return m_api.blockUser(contactId);
    case ContactChange::unblock:
        return m_api.unblockUser(contactId);
    case ContactChange::remove:
        return m_api.deleteContact(contactId);
    case ContactChange::remark:
        break;
    }
    return m_api.setContactRemark(contactId, remark);
}

QCoro::Task<> ContactProvider::showReAddFriendDialog(QQuickItem *context, QString userId)
{
    if (m_reAddDialogOpen) co_return;
    m_reAddDialogOpen = true;
    const QPointer self(this);
    const QPointer<QQuickItem> view(context);
    const quint64 generation = m_generation;
    // Also when the dialog or the request throws.
    const QScopeGuard<std::function<void()>> reopen([self] {
        if (self) self->m_reAddDialogOpen = false;
    });

    InputDialogOptions options;
    options.confirmText = kReAddDialogConfirm;
    auto dialog = DialogUtils::showInput(context, kReAddDialogTitle, kReAddDialogHint, options);
    const std::optional<QString> greeting = co_await dialog;
    // A request sent after a sign-out would go out under the next user's session.
    if (!greeting || !self || !isMounted(view) || m_generation != generation) co_return;

    auto send = sendFriendApply(*greeting, userId);
    const bool sent = co_await send;
    if (!self || !isMounted(view)) co_return;
    if (sent)
        ThemeExtensions::instance().showSuccessSnackBar(view, kFriendApplySentText);
    else
        ThemeExtensions::instance().showErrorSnackBar(view, kFriendApplyFailedText);
}
