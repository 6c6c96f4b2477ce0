#include "features/contacts/contact_provider.h"

#include "core/api/contact_api.h"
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

#include <algorithm>
#include <functional>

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

// The values of a store in the order of their first storing.
template <typename T, typename Held>
QList<T> inStoreOrder(const QHash<QString, Held> &store)
{
    QList<const Held *> held;
    held.reserve(store.size());
    for (const Held &entry : store)
        held.append(&entry);
    std::sort(held.begin(), held.end(), [](const Held *a, const Held *b) { return a->order < b->order; });
    QList<T> values;
    values.reserve(held.size());
    for (const Held *entry : std::as_const(held))
        values.append(entry->value);
    return values;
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
    QList<MemberGroup> groups;
    QHash<QString, qsizetype> groupIndex;
    for (const UserModel &user : users) {
        const QString initial = PinyinInitial::of(user.nickname);
        const auto found = groupIndex.constFind(initial);
        if (found != groupIndex.cend()) {
            groups[*found].users.append(user);
            continue;
        }
        groupIndex.insert(initial, groups.size());
        groups.append({initial, {user}});
    }
    return groups;
}

QList<ContactModel> ContactProvider::contacts() const
{
    QList<ContactModel> contacts = inStoreOrder<ContactModel>(m_contacts);
    // QString compares UTF-16 code units: no collation, and a character
    // outside the BMP (a surrogate pair) sorts before U+E000 to U+FFFF.
    std::stable_sort(contacts.begin(), contacts.end(),
                     [](const ContactModel &a, const ContactModel &b) { return a.user.nickname < b.user.nickname; });
    return contacts;
}

QList<ContactRequestModel> ContactProvider::friendApplies() const
{
    QList<ContactRequestModel> requests = inStoreOrder<ContactRequestModel>(m_requests);
    std::stable_sort(requests.begin(), requests.end(), [](const ContactRequestModel &a, const ContactRequestModel &b) {
        return a.updatedAt > b.updatedAt;
    });
    return requests;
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
    co_await runWithLoading(std::bind_front(&ContactProvider::syncContacts, this));
}

QCoro::Task<> ContactProvider::syncContacts()
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    std::optional<QDateTime> endTime;
    if (m_lastSyncTime) endTime = m_lastSyncTime->toDateTime();
    while (true) {
        const QList<ContactModel> page = co_await m_api.getContactList(endTime);
        // Signed out meanwhile: the page is the previous user's.
        if (!self || m_generation != generation) co_return;
        for (const ContactModel &contact : page) {
            if (contact.status == u"delete")
                m_contacts.remove(contact.user.objectId);
            else
                store(m_contacts, contact.user.objectId, contact);
        }
        if (page.size() < kContactSyncPageSize) break;
        endTime = page.constLast().updatedAt.toDateTime();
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
    QCoro::connect(syncInBackground(), this, [] {});
}

QCoro::Task<> ContactProvider::syncInBackground()
{
    // Nobody awaits this sync: its failure must not escape into the event loop.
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

QCoro::Task<bool> ContactProvider::sendFriendApply(QString message, QString toUserId)
{
    auto run = runWithLoadingAndErrorHandling(
        std::bind_front(&ContactProvider::postFriendApply, this, std::move(message), std::move(toUserId)));
    co_return co_await run;
}

QCoro::Task<> ContactProvider::postFriendApply(QString message, QString toUserId)
{
    const QJsonObject body{{u"toUserId"_s, toUserId},
                           {u"message"_s, message},
                           {u"remarkName"_s, QJsonValue::Null},
                           {u"memo"_s, QJsonValue::Null},
                           {u"tags"_s, QJsonValue::Null}};
    auto send = m_api.sendFriendApply(body);
    co_await send;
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
