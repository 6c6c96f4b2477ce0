/*
 * Runs the add-friend page's searches and picture scans as coroutines and opens the pages they
 * lead to through the navigator. componentComplete finds the providers, and until then a search
 * ends without asking anyone. Each coroutine notes the signed-in user before it waits, and
 * afterwards goes on only if the controller still exists, sits in a window and has the same user.
 */
#include "features/contacts/add_friend_controller.h"

#include "core/models/contact_model.h"
#include "core/navigation/custom_navigator.h"
#include "core/providers/app_providers.h"
#include "core/routes/app_routes.h"
#include "core/utils/error_text.h"
#include "core/utils/qr_code_service.h"
#include "features/auth/auth_provider.h"
#include "features/contacts/contact_provider.h"
#include "shared/constants/theme_extensions.h"

#include <exception>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
// Returns a reference to the pointer so that the setter can assign through it. The pointer is
// shared by all controllers, and the service is not owned here.
QRCodeService *&addFriendTestQRCodeService()
{
    static QRCodeService *service = nullptr;
    return service;
}
} // namespace

AddFriendController::AddFriendController(QQuickItem *parent)
    : QQuickItem(parent)
{
}

AddFriendController::~AddFriendController() = default;

void AddFriendController::setQRCodeServiceForTesting(QRCodeService *service)
{
    addFriendTestQRCodeService() = service;
}

QString AddFriendController::currentUserId() const
{
    // Empty while nobody is signed in. Two empty ids compare equal, so a search begun and answered
    // while signed out still shows its result.
    return m_auth && m_auth->currentUser() ? m_auth->currentUser()->objectId : QString();
}

void AddFriendController::search(const QString &text)
{
    QCoro::connect(searchUser(text), this, [] {});
}

QCoro::Task<> AddFriendController::searchUser(QString text)
{
    const QString query = text.trimmed();
    if (query.isEmpty()) co_return;
    // One's own phone number or address is refused before asking anyone.
    if (m_auth && m_auth->currentUser()) {
        const UserModel &me = *m_auth->currentUser();
        // An exact comparison: one's own address typed in another letter case goes on to the
        // lookup, and the objectId check on the answer refuses it.
        if ((me.phone && *me.phone == query) || (me.email && *me.email == query)) {
            ThemeExtensions::instance().showErrorSnackBar(this, u"不能添加自己到通讯录"_s);
            co_return;
        }
    }
    if (!m_contacts) co_return;

    // A count, not a flag, since searches may overlap: when the first of two ends, 2 becomes 1 and
    // `searching` stays true. Each increment needs its finishSearch().
    ++m_runningSearches;
    emit searchingChanged();
    // Turns null if the controller is destroyed during the wait; no member may be touched
    // afterwards before testing it.
    const QPointer self(this);
    const QString sessionUserId = currentUserId();
    std::optional<UserModel> user;
    std::optional<QString> failure;
    try {
        auto lookup = m_contacts->searchUser(query);
        user = co_await lookup;
    } catch (...) {
        // Kept as text because std::current_exception() has the error only inside this handler,
        // while the message must wait for the checks below.
        failure = errorText(std::current_exception());
    }
    // The count went away with the controller, so there is nothing to finish.
    if (!self) co_return;
    // An answer for the previous user of the app opens nothing for the next.
    if (isShown() && currentUserId() == sessionUserId) {
        if (failure)
            ThemeExtensions::instance().showErrorSnackBar(this, u"搜索失败: "_s + *failure);
        else if (!user)
            ThemeExtensions::instance().showSnackBar(this, u"未找到用户"_s);
        else if (!sessionUserId.isEmpty() && user->objectId == sessionUserId)
            ThemeExtensions::instance().showErrorSnackBar(this, u"不能添加自己到通讯录"_s);
        else
            showUserResult(*user);
    }
    finishSearch();
}

void AddFriendController::finishSearch()
{
    --m_runningSearches;
    emit searchingChanged();
}

void AddFriendController::showUserResult(const UserModel &user)
{
    // The contact page decides whether the user is a friend already: it
    // prefers the store's contact of that user over this record.
    ContactModel contact = standAloneContact(user);
    contact.objectId = user.objectId;
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::contactDetail(), QVariant::fromValue(contact)), this,
                   [](const QVariant &) {});
}

void AddFriendController::scanPicture()
{
    QCoro::connect(scanQRCodePicture(), this, [] {});
}

QCoro::Task<> AddFriendController::scanQRCodePicture()
{
    const QPointer self(this);
    const QString sessionUserId = currentUserId();
    QRCodeService &qr = addFriendTestQRCodeService() ? *addFriendTestQRCodeService() : QRCodeService::instance();
    // No picture, or one without a code (the service has said so): nothing more.
    auto pick = qr.pickImageForQRCode(this);
    const std::optional<QString> text = co_await pick;
    // `self` comes first, as the other tests read members of the controller.
    if (!self || !isShown() || !text || currentUserId() != sessionUserId) co_return;
    auto handle = qr.handleQRCode(this, *text);
    co_await handle;
}

void AddFriendController::openMyQRCode()
{
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::qrCode()), this, [](const QVariant &) {});
}

void AddFriendController::componentComplete()
{
    QQuickItem::componentComplete();
    if (AppProviders *providers = AppProviders::of(this)) {
        m_auth = providers->auth();
        m_contacts = providers->contacts();
    }
}
