/*
 * Runs the friend-request page: keeps its model in step with the contact store and the signed-in
 * user, and carries out accept and reject. Both go through the coroutine answer, which notes the
 * request in m_processing while its call runs. refresh rebuilds the whole row list from the store,
 * the user id and that set, and is the one place that fills the model. The first load waits for a
 * window and a frame.
 */
#include "features/contacts/new_friends_controller.h"

#include "core/navigation/custom_navigator.h"
#include "core/providers/app_providers.h"
#include "core/routes/app_routes.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/auth/auth_provider.h"
#include "features/contacts/contact_provider.h"
#include "features/contacts/friend_apply_list_model.h"
#include "features/contacts/friend_apply_rules.h"
#include "shared/constants/theme_extensions.h"
#include "shared/utils/after_next_frame.h"
#include "shared/utils/dialog_utils.h"

#include <QQuickWindow>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QString kNewFriendsTag = u"NewFriendsPage"_s;
constexpr int kRejectReasonLines = 3;
} // namespace

NewFriendsController::NewFriendsController(QQuickItem *parent)
    : QQuickItem(parent)
    , m_model(new FriendApplyListModel(this))
{
}

NewFriendsController::~NewFriendsController() = default;

QString NewFriendsController::currentUserId() const
{
    // Empty when there is no auth provider or nobody is signed in; the row rules then treat
    // requests as incoming.
    return m_auth && m_auth->currentUser() ? m_auth->currentUser()->objectId : QString();
}

bool NewFriendsController::isListed(const QString &requestId) const
{
    // The model shows what the last refresh saw, while the store is asked directly. A request must
    // be in both, so one that has left either is not answered.
    if (!m_contacts || m_model->rowOf(requestId) < 0) return false;
    const QList<ContactRequestModel> requests = m_contacts->friendApplies();
    return std::any_of(requests.cbegin(), requests.cend(),
                       [&](const ContactRequestModel &request) { return request.objectId == requestId; });
}

void NewFriendsController::open(const QString &requestId)
{
    const int row = m_model->rowOf(requestId);
    if (row < 0) return;
    // held refers into the model's rows and may not outlive an update, so only the contact built
    // from it is handed to the navigator.
    const FriendApplyRow &held = m_model->rowAt(row);
    const ContactModel contact =
        FriendApplyRules::counterpartContact(held.request, held.currentUserId, held.storedSender);
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::contactDetail(), QVariant::fromValue(contact)), this,
                   [](const QVariant &) {});
}

void NewFriendsController::accept(const QString &requestId)
{
    QCoro::connect(answer(true, requestId), this, [] {});
}

void NewFriendsController::reject(const QString &requestId)
{
    QCoro::connect(answer(false, requestId), this, [] {});
}

QVariantList NewFriendsController::messageEntries(const QString &requestId) const
{
    const int row = m_model->rowOf(requestId);
    if (row < 0) return {};
    QVariantList entries;
    // Entries become maps because QML can read a map's keys by name, while MessageEntry is a plain
    // struct without properties.
    for (const auto &entry : FriendApplyRules::messageEntries(m_model->rowAt(row).request, currentUserId()))
        entries.append(QVariantMap{{u"label"_s, entry.label}, {u"own"_s, entry.own}, {u"message"_s, entry.message}});
    return entries;
}

// requestId is taken by value so that the coroutine owns it across its waits; the references its
// callers hold may end sooner. A reject first asks for a reason, while an accept goes straight to
// the call.
QCoro::Task<> NewFriendsController::answer(bool accept, QString requestId)
{
    if (m_processing.contains(requestId) || !isListed(requestId)) co_return;
    const QPointer self(this);
    // Stays unset for an accept, while a reject carries the entered text, even an empty one.
    std::optional<QString> message;
    if (!accept) {
        InputDialogOptions options;
        options.maxLines = kRejectReasonLines;
        auto dialog = DialogUtils::showInput(this, u"拒绝理由"_s, u"请输入拒绝理由（可选）"_s, options);
        const std::optional<QString> reason = co_await dialog;
        // self is tested first because isListed needs a living page. No reason at all ends the
        // reject, whereas an empty reason goes on.
        if (!self || !reason || !isListed(requestId)) co_return;
        // An answer of this row started while the dialog was open.
        if (m_processing.contains(requestId)) co_return;
        message = *reason;
    }

    // Nothing is awaited between the last check of m_processing and this mark, so two answers to
    // one request cannot both get past it.
    setProcessing(requestId, true);
    bool answered = false;
    // Empty stands for success: a false result and an exception each put a text here, and the
    // choice of snack bar below rests on that.
    QString failure;
    try {
        if (!m_contacts) co_return;
        auto call = m_contacts->handleFriendApply(accept, requestId, message);
        answered = co_await call;
        if (!answered) failure = FriendApplyRules::failureText(accept);
    } catch (const std::exception &error) {
        failure = FriendApplyRules::errorText(accept, errorText(error));
    }
    // Covers the normal and the throwing path, since the page may have closed during the call. The
    // locals live in the coroutine's own frame and outlast the page, but its members do not.
    if (!self) co_return;
    // The mark is taken out directly here, without the refresh of setProcessing, as no listed row
    // needs redrawing.
    if (!isListed(requestId)) {
        // The row went meanwhile (a sign-out empties the store): nothing to tell.
        m_processing.remove(requestId);
        co_return;
    }
    if (failure.isEmpty())
        ThemeExtensions::instance().showSuccessSnackBar(this, FriendApplyRules::successText(accept));
    else
        ThemeExtensions::instance().showErrorSnackBar(this, failure);
    setProcessing(requestId, false);
}

void NewFriendsController::setProcessing(const QString &requestId, bool processing)
{
    if (processing)
        m_processing.insert(requestId);
    else
        m_processing.remove(requestId);
    // The model holds copies of the processing flag, so a change in the set reaches the view only
    // when the rows are rebuilt.
    refresh();
}

void NewFriendsController::refresh()
{
    const QString me = currentUserId();
    QList<FriendApplyRow> rows;
    // Without a store the rows stay empty, and setRows then clears the list.
    if (m_contacts) {
        const QList<ContactRequestModel> requests = m_contacts->friendApplies();
        rows.reserve(requests.size());
        for (const ContactRequestModel &request : requests) {
            const bool incoming = !FriendApplyRules::isOutgoing(request, me);
            // The sender is looked up only for incoming requests, since an outgoing one has the
            // user as its sender. The user id is copied into each row, so a change of user makes
            // the rows differ.
            rows.append({request, me, incoming ? m_contacts->getContact(request.userId) : std::nullopt,
                         m_processing.contains(request.objectId)});
        }
    }
    m_model->setRows(rows);
}

void NewFriendsController::componentComplete()
{
    QQuickItem::componentComplete();
    AppProviders *providers = AppProviders::of(this);
    if (!providers) return;
    m_auth = providers->auth();
    m_contacts = providers->contacts();
    if (m_contacts) connect(m_contacts, &ContactProvider::changed, this, &NewFriendsController::refresh);
    // A change of user can turn incoming requests into outgoing ones with the store's data
    // unchanged, so the store's signal alone would not be enough.
    if (m_auth) connect(m_auth, &AuthProvider::changed, this, &NewFriendsController::refresh);
    refresh();
    if (!m_contacts) return;
    if (window())
        loadAfterFirstFrame();
    else
        m_waitForWindow = connect(this, &QQuickItem::windowChanged, this, [this](QQuickWindow *shownIn) {
            // The item may be complete before it has a window, and null is also reported on
            // leaving one. The first real window ends the wait, so this path loads once.
            if (!shownIn) return;
            disconnect(m_waitForWindow);
            loadAfterFirstFrame();
        });
}

void NewFriendsController::loadAfterFirstFrame()
{
    const QPointer self(this);
    afterNextFrame(window(), this, [self] {
        if (self) QCoro::connect(self->load(), self.data(), [] {});
    });
}

// Brings no rows back itself; they reach the model through refresh. Exceptions of standard type
// end here in the log, so a failed load does not disturb the page.
QCoro::Task<> NewFriendsController::load()
{
    if (!m_contacts) co_return;
    try {
        auto loading = m_contacts->loadFriendApplies();
        // No member is used after this wait, so unlike answer it needs no check that the page
        // still exists.
        co_await loading;
    } catch (const std::exception &error) {
        // The list stays as it was; the next open or reload tries again.
        Logger::warning(u"[NewFriendsPage] loading friend requests failed: "_s + errorText(error), kNewFriendsTag);
    }
}
