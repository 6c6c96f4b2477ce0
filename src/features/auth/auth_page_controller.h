#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>

class ApiService;
class AuthProvider;
class ClientConfigService;
class DeviceService;
class StorageService;

// What the sign-in page works with besides the session state.
struct AuthPageServices
{
    ApiService *api = nullptr;
    StorageService *storage = nullptr;
    DeviceService *device = nullptr;
    ClientConfigService *clientConfig = nullptr;

    // The process instances.
    static AuthPageServices process();
};

// The sign-in and registration page's state and actions. Placed inside the
// page, it opens with the page: reads the agreement flag, fetches the site's
// client configuration (registration switch, shortest password), fills the
// account from the route's "prefillAccount" or the last sign-in, and shows
// the route's "errorMessage" once after the page's first frame.
//
// The inputs live here; every change validates the whole form from then on.
// The server address view reports the address it reached and each ping's
// result; a submit goes ahead only with a successful last ping, applies that
// address to the REST client and signs in or registers through the session
// state. Success replaces the whole stack with the home page.
class AuthPageController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The route's arguments map: "errorMessage", "prefillAccount" (others are ignored).
    Q_PROPERTY(QVariant routeArguments READ routeArguments WRITE setRouteArguments NOTIFY routeArgumentsChanged)
    Q_PROPERTY(bool registerMode READ registerMode NOTIFY registerModeChanged)
    Q_PROPERTY(bool agreed READ agreed NOTIFY agreedChanged)
    // Whether the site lets users register; follows the client configuration.
    Q_PROPERTY(bool allowRegister READ allowRegister NOTIFY allowRegisterChanged)
    // A sign-in or registration runs: the submit button is busy.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString account READ account WRITE setAccount NOTIFY inputsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY inputsChanged)
    Q_PROPERTY(QString nickname READ nickname WRITE setNickname NOTIFY inputsChanged)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY inputsChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY inputsChanged)
    Q_PROPERTY(QString registerPassword READ registerPassword WRITE setRegisterPassword NOTIFY inputsChanged)
    // The messages under the inputs of the current mode; empty while an input passes.
    Q_PROPERTY(QString accountError READ accountError NOTIFY errorsChanged)
    Q_PROPERTY(QString nicknameError READ nicknameError NOTIFY errorsChanged)
    Q_PROPERTY(QString phoneError READ phoneError NOTIFY errorsChanged)
    Q_PROPERTY(QString emailError READ emailError NOTIFY errorsChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY errorsChanged)
    // The product's web site for the download link; empty when the build's address is not http(s).
    Q_PROPERTY(QUrl webSiteUrl READ webSiteUrl CONSTANT)

public:
    static constexpr auto kAgreedEntry = "agreed_to_terms";
    static constexpr auto kLastLoginAccountEntry = "last_login_account";

    // Where pages find their services; tests hand in their own before the page opens.
    using ServicesSource = std::function<AuthPageServices()>;
    static void setServicesSource(ServicesSource source);

    // `address` as a URL the system browser may open: http or https only, else empty.
    static QUrl webSiteUrlFrom(const QString &address);

    explicit AuthPageController(QQuickItem *parent = nullptr);
    ~AuthPageController() override;

    const QVariant &routeArguments() const { return m_routeArguments; }
    void setRouteArguments(const QVariant &arguments);
    bool registerMode() const { return m_registerMode; }
    bool agreed() const { return m_agreed; }
    bool allowRegister() const { return m_allowRegister; }
    bool isLoading() const;

    const QString &account() const { return m_account; }
    const QString &password() const { return m_password; }
    const QString &nickname() const { return m_nickname; }
    const QString &phone() const { return m_phone; }
    const QString &email() const { return m_email; }
    const QString &registerPassword() const { return m_registerPassword; }
    void setAccount(const QString &account);
    void setPassword(const QString &password);
    void setNickname(const QString &nickname);
    void setPhone(const QString &phone);
    void setEmail(const QString &email);
    void setRegisterPassword(const QString &password);

    const QString &accountError() const { return m_accountError; }
    const QString &nicknameError() const { return m_nicknameError; }
    const QString &phoneError() const { return m_phoneError; }
    const QString &emailError() const { return m_emailError; }
    const QString &passwordError() const { return m_passwordError; }

    QUrl webSiteUrl() const;

    // The agreement checkbox changed; no value counts as unchecked. Stored for later openings.
    Q_INVOKABLE void setAgreed(const QVariant &checked);
    // Sign-in to registration and back; what was typed stays.
    Q_INVOKABLE void switchMode();
    // Signs in or registers, by mode. Ignored while a sign-in or registration runs.
    Q_INVOKABLE void submit();
    // What the server address view reports: an address that answered, and
    // each ping's round trip in whole milliseconds (null or undefined when it failed).
    Q_INVOKABLE void onServerConfigChanged(const QString &host, bool useHttps);
    Q_INVOKABLE void onPingResult(const QVariant &ms);

signals:
    void routeArgumentsChanged();
    void registerModeChanged();
    void agreedChanged();
    void allowRegisterChanged();
    void isLoadingChanged();
    void inputsChanged();
    void errorsChanged();
    // The page is leaving for the home page: the server address view stops pinging.
    void serverPingStopRequested();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void open();
    void applyRouteArguments();
    void onFrameSwapped();
    void applyClientConfig();
    void setInput(QString &input, const QString &value);
    // Validates the inputs of the current mode; true when all pass.
    bool validate();
    void clearErrors();
    bool checkState();
    // Signs in, or registers when `registering`; home on success, the session state's error text on failure.
    QCoro::Task<> runSubmit(bool registering);
    void setSubmitting(bool submitting);
    void writeString(const char *entry, const QString &value);
    void showError(const QString &message);

    AuthPageServices m_services;
    QPointer<AuthProvider> m_auth;
    QPointer<QQuickWindow> m_window;
    QVariant m_routeArguments;
    // The route's error text, until the first frame shows it.
    QString m_pendingErrorMessage;

    bool m_opened = false;
    bool m_registerMode = false;
    bool m_agreed = false;
    bool m_allowRegister = true;
    int m_passwordMinLength = 0;
    bool m_submitting = false;

    QString m_account;
    QString m_password;
    QString m_nickname;
    QString m_phone;
    QString m_email;
    QString m_registerPassword;

    QString m_accountError;
    QString m_nicknameError;
    QString m_phoneError;
    QString m_emailError;
    QString m_passwordError;

    // The server address view's last ping, none when it failed or none was made.
    std::optional<qint64> m_lastPingMs;
    QString m_host;
    bool m_useHttps = false;
};
