/*
 * Drives the sign-in and registration form: the setters store what is typed and refresh the
 * messages, and submit() starts a coroutine that checks consent, inputs and server before it calls
 * the session state. open() has to run first, because it finds the AuthProvider and fills
 * m_services, whose pointers are null until then; m_opened marks that point. The server's address
 * and ping result arrive separately and wait in members until checkState() reads them.
 */
#include "features/auth/auth_page_controller.h"

#include "core/api/api_service.h"
#include "core/navigation/root_stack.h"
#include "core/providers/app_providers.h"
#include "core/routes/app_routes.h"
#include "core/services/client_config_service.h"
#include "core/utils/device_service.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/storage_service.h"
#include "features/auth/auth_form_rules.h"
#include "features/auth/auth_provider.h"
#include "product_web_site.h"
#include "shared/constants/theme_extensions.h"

#include <QJsonObject>
#include <QJSValue>
#include <QQuickWindow>

#include <utility>

using namespace Qt::StringLiterals;

namespace {
const auto kAuthPageTag = u"AuthPage"_s;
const auto kAgreeFirstText = u"请先阅读并同意《用户协议》和《隐私政策》"_s;
const auto kNoServerText = u"连接失败，请检查服务器配置"_s;

// The function-local static is built on first use, so it exists whenever a source is set. An empty
// function means the process instances are used.
AuthPageController::ServicesSource &authPageServicesSource()
{
    static AuthPageController::ServicesSource source;
    return source;
}

// Sets `field` and tells whether it changed.
bool updateAuthPageText(QString &field, const QString &value)
{
    if (field == value) return false;
    field = value;
    return true;
}
} // namespace

AuthPageServices AuthPageServices::process()
{
    return {.api = &ApiService::instance(),
            .storage = &StorageService::instance(),
            .device = &DeviceService::instance(),
            .clientConfig = &ClientConfigService::instance()};
}

void AuthPageController::setServicesSource(ServicesSource source)
{
    authPageServicesSource() = std::move(source);
}

QUrl AuthPageController::webSiteUrlFrom(const QString &address)
{
    // QUrl lower-cases the scheme, so "HTTPS" passes the comparison below. An "ftp" address, or
    // "https:" without a host, gives an empty URL.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    // The link hands the address to the system's URL handler: nothing but a web page may come of it.
    const bool web = url.scheme() == "http"_L1 || url.scheme() == "https"_L1;
    if (!url.isValid() || !web || url.host().isEmpty()) return {};
    return url;
}

AuthPageController::AuthPageController(QQuickItem *parent)
    : QQuickItem(parent)
{
}

AuthPageController::~AuthPageController() = default;

void AuthPageController::setRouteArguments(const QVariant &arguments)
{
    // A map pushed from QML may arrive as a script value.
    const QVariant plain =
        arguments.metaType() == QMetaType::fromType<QJSValue>() ? arguments.value<QJSValue>().toVariant() : arguments;
    if (m_routeArguments == plain) return;
    // open() is the one reader of these arguments. A map set after the page has opened is stored
    // and signalled, but changes neither the account nor the error text.
    m_routeArguments = plain;
    emit routeArgumentsChanged();
}

bool AuthPageController::isLoading() const
{
    // Two sources keep the button busy: m_submitting, which stays on after a success while the
    // page leaves, and the session state, which may be working for another caller.
    return m_submitting || (m_auth && m_auth->isLoading());
}

void AuthPageController::setAccount(const QString &account)
{
    setInput(m_account, account);
}

void AuthPageController::setPassword(const QString &password)
{
    setInput(m_password, password);
}

void AuthPageController::setNickname(const QString &nickname)
{
    setInput(m_nickname, nickname);
}

void AuthPageController::setPhone(const QString &phone)
{
    setInput(m_phone, phone);
}

void AuthPageController::setEmail(const QString &email)
{
    setInput(m_email, email);
}

void AuthPageController::setRegisterPassword(const QString &password)
{
    setInput(m_registerPassword, password);
}

QUrl AuthPageController::webSiteUrl() const
{
    return webSiteUrlFrom(QString::fromUtf8(kProductWebSite));
}

void AuthPageController::setAgreed(const QVariant &checked)
{
    // QML's undefined arrives as an invalid variant and its null as a null one; both count as
    // unchecked.
    const bool agreed = checked.isValid() && !checked.isNull() && checked.toBool();
    if (m_agreed != agreed) {
        m_agreed = agreed;
        emit agreedChanged();
    }
    // Until open() has run there is no storage to write to. The value is then held in memory, and
    // open() replaces it with the stored one.
    if (!m_opened) return;
    try {
        m_services.storage->setBool(QString::fromLatin1(kAgreedEntry), agreed);
    } catch (const StorageError &error) {
        Logger::warning(u"Failed to save the agreement: "_s + errorText(error), kAuthPageTag);
    }
}

void AuthPageController::switchMode()
{
    m_registerMode = !m_registerMode;
    // The other mode's inputs show their messages from their next change on.
    clearErrors();
    emit registerModeChanged();
}

void AuthPageController::submit()
{
    if (!m_auth) {
        Logger::warning(u"AuthPage: no session state above the page"_s, kAuthPageTag);
        return;
    }
    // Enter in the password field submits too, also while the button is busy.
    if (isLoading()) return;
    // QCoro tasks start at once and runSubmit() sets m_submitting before its first wait, so a
    // second submit() already finds the page busy. The mode goes in by value: switching it during
    // the request does not change how the reply is handled.
    QCoro::connect(runSubmit(m_registerMode), this, [] {});
}

void AuthPageController::onServerConfigChanged(const QString &host, bool useHttps)
{
    m_host = host;
    m_useHttps = useHttps;
}

void AuthPageController::onPingResult(const QVariant &ms)
{
    bool isNumber = false;
    const qint64 value = ms.isNull() ? 0 : ms.toLongLong(&isNumber);
    // Null, undefined and text that is no number all clear the last ping. A value of 0 is kept and
    // counts as a successful ping.
    m_lastPingMs = isNumber ? std::optional(value) : std::nullopt;
}

void AuthPageController::componentComplete()
{
    QQuickItem::componentComplete();
    // By now QML has assigned the initial properties, routeArguments among them, so open() can
    // read them.
    open();
}

void AuthPageController::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    // The window is null when the item leaves a scene. Only the first window is hooked, so
    // frameSwapped is not connected twice.
    if (change != ItemSceneChange || !data.window || m_window) return;
    m_window = data.window;
    // Queued: the window may signal its frames from its render thread.
    connect(m_window, &QQuickWindow::frameSwapped, this, &AuthPageController::onFrameSwapped, Qt::QueuedConnection);
    // An idle scene draws no frames, so one is requested; frameSwapped might not come otherwise.
    m_window->update();
}

void AuthPageController::open()
{
    AppProviders *providers = AppProviders::of(this);
    m_auth = providers ? providers->auth() : nullptr;
    // Without a session state the page stays unopened: m_opened remains false, m_services remains
    // empty and submit() just logs.
    if (!m_auth) {
        Logger::warning(u"AuthPage: no session state above the page"_s, kAuthPageTag);
        return;
    }
    const auto &source = authPageServicesSource();
    // The source is asked once per opening, so a later setServicesSource() does not reach a page
    // that is already open.
    m_services = source ? source() : AuthPageServices::process();
    m_opened = true;
    // changed() covers the whole session state, so isLoadingChanged may also fire when isLoading
    // has kept its value.
    connect(m_auth, &AuthProvider::changed, this, &AuthPageController::isLoadingChanged);

    // The registration switch and the shortest password follow the site's settings.
    connect(m_services.clientConfig, &ClientConfigService::configChanged, this, &AuthPageController::applyClientConfig);
    // The configuration held now applies until load() brings another. The connection is made
    // first, so a change signalled during load() is not missed.
    applyClientConfig();
    QCoro::connect(m_services.clientConfig->load(), this, [] {});

    m_agreed = m_services.storage->getBool(QString::fromLatin1(kAgreedEntry)).value_or(false);
    emit agreedChanged();
    applyRouteArguments();
    // onFrameSwapped() ignores frames from before m_opened was set, so another one is needed to
    // bring up the pending error.
    if (m_window) m_window->update();
}

void AuthPageController::applyRouteArguments()
{
    // Without arguments the map is empty, and the page goes on to the last sign-in's account.
    const QVariantMap arguments = m_routeArguments.toMap();
    m_pendingErrorMessage = arguments.value(u"errorMessage"_s).toString();

    // The account switcher's choice wins over the last sign-in and takes its place.
    const QString prefill = arguments.value(u"prefillAccount"_s).toString();
    if (!prefill.isEmpty()) {
        // The field is set directly and not through setInput(), which would validate and open the
        // page with a message under the empty password.
        if (updateAuthPageText(m_account, prefill)) emit inputsChanged();
        writeString(kLastLoginAccountEntry, prefill);
        return;
    }
    const auto last = m_services.storage->getString(QString::fromLatin1(kLastLoginAccountEntry));
    // An account that is already filled in wins over the stored one.
    if (last && !last->isEmpty() && m_account.isEmpty()) {
        m_account = *last;
        emit inputsChanged();
    }
}

void AuthPageController::onFrameSwapped()
{
    // The connection stays until the first frame after open(); that one ends it and shows the
    // route's error.
    if (!m_opened) return;
    disconnect(m_window, &QQuickWindow::frameSwapped, this, &AuthPageController::onFrameSwapped);
    // The text is emptied as it is read, so another call cannot show it again.
    if (!m_pendingErrorMessage.isEmpty()) showError(std::exchange(m_pendingErrorMessage, QString()));
}

void AuthPageController::applyClientConfig()
{
    const ClientConfig &config = m_services.clientConfig->config();
    // The shortest length has no signal of its own. A new value counts from the next validate(),
    // and a message already on screen keeps the old number until then.
    m_passwordMinLength = config.passwordMinLen;
    if (m_allowRegister == config.allowRegister) return;
    m_allowRegister = config.allowRegister;
    emit allowRegisterChanged();
}

void AuthPageController::setInput(QString &input, const QString &value)
{
    // An unchanged value ends here, which also stops a two-way QML binding from going round in
    // circles.
    if (!updateAuthPageText(input, value)) return;
    emit inputsChanged();
    // Every change validates the whole form, so the messages show on all inputs once typing starts.
    validate();
}

bool AuthPageController::validate()
{
    QString account;
    QString nickname;
    QString phone;
    QString email;
    QString password;
    // The other mode's messages stay empty, which clears them below and keeps them out of the
    // result: an empty nickname does not block a sign-in.
    if (m_registerMode) {
        nickname = AuthFormRules::nicknameError(m_nickname);
        phone = AuthFormRules::phoneError(m_phone);
        email = AuthFormRules::emailError(m_email);
        password = AuthFormRules::passwordError(m_registerPassword, true, m_passwordMinLength);
    } else {
        account = AuthFormRules::accountError(m_account);
        // With `false` the minimum is ignored, so a password shorter than today's minimum can
        // still be used to sign in.
        password = AuthFormRules::passwordError(m_password, false, m_passwordMinLength);
    }
    bool changed = updateAuthPageText(m_accountError, account);
    // `|=` evaluates its right side even when `changed` is already true. With `||`, the fields
    // after the first change would keep their old messages.
    changed |= updateAuthPageText(m_nicknameError, nickname);
    changed |= updateAuthPageText(m_phoneError, phone);
    changed |= updateAuthPageText(m_emailError, email);
    changed |= updateAuthPageText(m_passwordError, password);
    if (changed) emit errorsChanged();
    return account.isEmpty() && nickname.isEmpty() && phone.isEmpty() && email.isEmpty() && password.isEmpty();
}

void AuthPageController::clearErrors()
{
    bool changed = updateAuthPageText(m_accountError, {});
    changed |= updateAuthPageText(m_nicknameError, {});
    changed |= updateAuthPageText(m_phoneError, {});
    changed |= updateAuthPageText(m_emailError, {});
    changed |= updateAuthPageText(m_passwordError, {});
    if (changed) emit errorsChanged();
}

bool AuthPageController::checkState()
{
    // The inputs come first, so their messages show even when the server is unreachable. The REST
    // client's address is touched last, after both checks have passed.
    if (!validate()) return false;
    if (!m_lastPingMs) {
        showError(kNoServerText);
        return false;
    }
    // The address the server view reached becomes the REST client's.
    if (!m_services.api->updateHost(m_host, m_useHttps)) {
        Logger::warning(u"AuthPage: no server address was reported, nothing submitted"_s, kAuthPageTag);
        return false;
    }
    return true;
}

QCoro::Task<> AuthPageController::runSubmit(bool registering)
{
    if (!m_agreed) {
        showError(kAgreeFirstText);
        co_return;
    }
    if (!checkState()) co_return;
    QJsonObject deviceInfo;
    // This runs before setSubmitting(true), so a failure can return with no busy state to undo.
    try {
        deviceInfo = m_services.device->getDeviceInfo();
    } catch (const std::exception &error) {
        showError(errorText(error));
        co_return;
    }

    // The page may be destroyed while the request runs. The guard lives in the coroutine's frame,
    // and it has to be tested after the wait before any member is used.
    const QPointer self(this);
    // A copy, so the account stored after a success is the one that was sent, even if the field
    // has been edited meanwhile.
    const QString account = m_account.trimmed();
    setSubmitting(true);
    bool succeeded = false;
    // The passwords go out as typed and the other values trimmed, in the same form the rules
    // checked them.
    if (registering) {
        succeeded = co_await m_auth->registerUser(deviceInfo, m_email.trimmed(), m_nickname.trimmed(),
                                                  m_registerPassword, m_phone.trimmed());
    } else {
        succeeded = co_await m_auth->login(account, deviceInfo, m_password);
        Logger::info(u"Login result: "_s + (succeeded ? u"true"_s : u"false"_s), kAuthPageTag);
    }
    // Closed meanwhile, or the session state went with the view tree.
    if (!self) co_return;
    // A page taken out of its window can still exist, but it has nowhere to show an error or open
    // the home page from.
    if (!window() || !m_auth) {
        setSubmitting(false);
        co_return;
    }
    if (!succeeded) {
        setSubmitting(false);
        if (m_auth->errorMessage()) showError(*m_auth->errorMessage());
        co_return;
    }
    // Stays submitting: the page is on its way out.
    emit serverPingStopRequested();
    // A registration does not touch the stored account. A failed write is logged and does not hold
    // up the navigation.
    if (!registering) writeString(kLastLoginAccountEntry, account);
    // If the stack cannot be replaced the page stays, so the busy state has to end or the form
    // would remain locked.
    if (!replaceRootStack(AppRoutes::home(), {}, this)) {
        Logger::warning(u"AuthPage: the root navigator is not mounted, cannot open /home"_s, kAuthPageTag);
        setSubmitting(false);
    }
}

void AuthPageController::setSubmitting(bool submitting)
{
    if (m_submitting == submitting) return;
    m_submitting = submitting;
    emit isLoadingChanged();
}

void AuthPageController::writeString(const char *entry, const QString &value)
{
    try {
        m_services.storage->setString(QString::fromLatin1(entry), value);
    } catch (const StorageError &error) {
        Logger::warning(u"Failed to save %1: %2"_s.arg(QString::fromLatin1(entry), errorText(error)), kAuthPageTag);
    }
}

void AuthPageController::showError(const QString &message)
{
    ThemeExtensions::instance().showErrorSnackBar(this, message);
}
