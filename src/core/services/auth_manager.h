#pragma once

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>

class ApiService;
template <typename T>
class SharedResult;

// What happens when the server no longer accepts the session (a reply
// envelope with code 401): the stored credentials are forgotten, once at a
// time however many replies say so. It neither navigates nor signs the
// session state out; later requests simply go out without credentials.
class AuthManager : public QObject
{
    Q_OBJECT
public:
    explicit AuthManager(ApiService &api, QObject *parent = nullptr);
    ~AuthManager() override;

    // The process instance, over ApiService::instance(). Creating it installs
    // it as the handler of code 401 in every feature API's reply check.
    static AuthManager &instance();

    // Makes this manager what a reply with code 401 starts (ApiReply's hook).
    // The hook does nothing once this manager is gone.
    void installUnauthorizedHandler();

    // Never throws. A call made while a handling is under way waits for that
    // one and clears nothing itself; nothing is cleared while the sign-in page
    // is on top.
    QCoro::Task<> handleUnauthorizedError();

    // Tells whether "/login" is the top route. Unset or empty: never.
    void setLoginPageCheck(std::function<bool()> isOnLoginPage);

    bool isHandling() const { return m_isHandling; }

private:
    bool isOnLoginPage() const;

    ApiService &m_api;
    std::function<bool()> m_isOnLoginPage;
    bool m_isHandling = false;
    // Settled when the handling under way ends; callers that arrive meanwhile wait on it.
    std::shared_ptr<SharedResult<void>> m_done;
};
