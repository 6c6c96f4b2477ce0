#pragma once

#include "fake_response.h"
#include "fake_session.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class FakeBrevantServer;
struct FakeRequest;

// The fake server's "user/" paths with accounts and the sessions they sign in
// to: password and token sign-in, registration, the token check, sign-out,
// user lookups, profile, password, devices and the code-checked account
// changes. Each sign-in issues a session (token, user id, device key and,
// depending on the key form, plain keys or a master key) and registers it with
// the server, so later requests of that session are opened and answered
// sealed.
//
// Paths other than the sign-in and recovery ones need a valid session token;
// without one they answer the envelope {code 401}, in the clear.
class FakeUserRoutes : public QObject
{
    Q_OBJECT
public:
    // The key material a sign-in hands out.
    enum class KeyForm { none, plain, master };
    // What the token check thinks of an issued token.
    enum class TokenState {
        valid,   // checkToken 200
        expired, // checkToken 401; loginWithToken renews it
        revoked, // checkToken 403; loginWithToken refuses
    };

    // The code every captcha and verification code check accepts.
    static constexpr auto kVerifyCode = "246810";

    struct Account
    {
        QString objectId;
        QString account; // what "user/login" takes besides the phone and the e-mail
        QString password;
        QString nickname;
        QString avatar = QStringLiteral("/upload/avatar/default.png");
        QString phone;
        QString email;
        std::optional<int> gender;
        QString signature;
        QString region;
        QJsonObject settings; // empty: the user has none
    };

    // A session as issued, with the key texts its sign-in reply carried.
    struct IssuedSession
    {
        FakeSession session;
        QString deviceId; // objectId of its device record
        QJsonObject deviceInfo;
        QString aesKey; // Base64 texts as sent; empty when not sent
        QString hmacKey;
        QString masterKey;
        QString keyVersion;
        TokenState state = TokenState::valid;
    };

    // Installs the routes on `server`, replacing earlier handlers of the same paths.
    explicit FakeUserRoutes(FakeBrevantServer &server, QObject *parent = nullptr);
    ~FakeUserRoutes() override;

    void addAccount(const Account &account);
    std::optional<Account> account(const QString &userId) const;
    // The settings record of `userId` from now on, as sign-ins and profile
    // replies carry it; an empty one: the user has none.
    void setSettings(const QString &userId, const QJsonObject &settings);

    // Later requests to `path` (a "user/" path served here) get `reply` as it is.
    void setReply(const QString &path, const FakeResponse &reply);
    // Later requests to `path` are served as before.
    void clearReply(const QString &path);

    // Key form of the next sign-ins; plain keys unless told otherwise.
    void setKeyForm(KeyForm form) { m_keyForm = form; }
    // The version sign-in and check replies carry; empty: none.
    void setServerVersion(const QString &version) { m_serverVersion = version; }

    // A session for `userId` without a request, for tests that start signed in.
    IssuedSession issueSession(const QString &userId, const QJsonObject &deviceInfo = {});
    void setTokenState(const QString &token, TokenState state);
    std::optional<IssuedSession> session(const QString &token) const;
    // Live sessions in the order issued.
    const QList<IssuedSession> &sessions() const { return m_sessions; }

    // A device record listed for the user besides its live sessions (signed in elsewhere).
    void addDevice(const QString &userId, const QJsonObject &device);

    // The sign-in reply's data for a session: the user, token, device, keys, version.
    QJsonObject signInData(const IssuedSession &issued) const;
    QJsonObject userJson(const Account &account) const;

private:
    void install();
    IssuedSession *authenticated(const FakeRequest &request);
    Account *findAccount(const QString &userId);
    Account *findAccountByName(const QString &name);
    void endSession(const QString &token);
    QJsonObject deviceJson(const IssuedSession &issued, bool withToken) const;
    QJsonObject envelopeData(const QJsonObject &data) const;

    FakeResponse login(const FakeRequest &request);
    FakeResponse registerAccount(const FakeRequest &request);
    FakeResponse loginWithToken(const FakeRequest &request);
    FakeResponse checkToken(const FakeRequest &request);
    FakeResponse logout(const FakeRequest &request);
    FakeResponse getUsers(const FakeRequest &request);
    FakeResponse profile(const FakeRequest &request);
    FakeResponse updateProfile(const FakeRequest &request);
    FakeResponse updatePassword(const FakeRequest &request);
    FakeResponse deviceList(const FakeRequest &request);
    FakeResponse kickDevice(const FakeRequest &request);
    FakeResponse sendCaptcha(const FakeRequest &request);
    FakeResponse resetPassword(const FakeRequest &request);
    FakeResponse bind(const FakeRequest &request, const QString &field);
    FakeResponse deleteAccount(const FakeRequest &request);

    FakeBrevantServer &m_server;
    QList<Account> m_accounts;
    QList<IssuedSession> m_sessions;
    QList<std::pair<QString, QJsonObject>> m_extraDevices; // user id, device record
    QHash<QString, FakeResponse> m_replies;                // scripted, by path
    KeyForm m_keyForm = KeyForm::plain;
    QString m_serverVersion = QStringLiteral("3.2.0");
    int m_issued = 0;
};
