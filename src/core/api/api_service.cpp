/*
 * Holds the server address and the session's credentials, and sends every REST call through an
 * HttpClient whose hooks call back into this object. On the way out prepareRequest() adds
 * credentials and seals the body; on the way back openResponse() unseals it; a 401 goes to
 * recover(), which refreshes the token and sends the request again. init() must run before calls
 * that need the stored address or session. Methods that wait can be overtaken by a sign-in, a
 * sign-out or the object's destruction, so they compare the two session counters and a guarded
 * pointer after waiting.
 */
#include "core/api/api_service.h"

#include "core/api/http_client.h"
#include "core/api/http_error.h"
#include "core/utils/crypto/encryption_manager.h"
#include "core/utils/device_service.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/storage_service.h"
#include "platform/keychain_secure_store.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QPointer>

#include <array>
#include <functional>

using namespace Qt::StringLiterals;

namespace {
const auto kApiServiceTag = u"ApiService"_s;

const auto kServerHostKey = u"serverHost"_s;
const auto kServerUseHttpsKey = u"serverUseHttps"_s;
const auto kUserIdKey = u"user_id"_s;
const auto kDeviceIdKey = QString::fromLatin1(DeviceService::kDeviceIdEntry);
const auto kAuthTokenEntry = u"auth_token"_s;
const auto kRefreshTokenEntry = u"refresh_token"_s;

// Sign-in and recovery calls: sent without credentials and never sealed.
constexpr std::array kNoAuthPaths{"user/login"_L1,         "user/register"_L1,    "user/loginWithToken"_L1,
                                  "user/checkToken"_L1,    "user/sendCaptcha"_L1, "user/updatePasswordWithCaptcha"_L1,
                                  "user/sendVerifyCode"_L1};

// Matches anywhere in the path because the full URL carries the "/im/v1/" prefix before the listed
// part.
bool isNoAuthPath(const QUrl &url)
{
    const QString path = url.path();
    return std::any_of(kNoAuthPaths.begin(), kNoAuthPaths.end(),
                       [&](QLatin1StringView noAuth) { return path.contains(noAuth); });
}

// Covers failures of the transport only. An answer with an error status is not repeated here; a
// 401 has its own way through recover().
bool isRetryable(const HttpError &error)
{
    return error.kind() == HttpError::Kind::connectionError || error.kind() == HttpError::Kind::receiveTimeout ||
           error.kind() == HttpError::Kind::sendTimeout;
}

} // namespace

// The main client starts with no base URL and no hooks; updateHost() puts the working one in its
// place. The ping client is separate so that it keeps its own timeouts and never gets the hooks
// that add credentials.
ApiService::ApiService(StorageService &storage, std::shared_ptr<SecureStore> secureStore, EncryptionManager &encryption,
                       ApiTimings timings, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
    , m_secureStore(std::move(secureStore))
    , m_encryption(encryption)
    , m_timings(timings)
    , m_httpClient(HttpClient::create({}))
    , m_pingClient(HttpClient::create(
          {.connectTimeout = timings.pingConnectTimeout, .receiveTimeout = timings.pingReceiveTimeout}))
{
}

ApiService::~ApiService() = default;

ApiService &ApiService::instance()
{
    static ApiService service(StorageService::instance(), KeychainSecureStore::shared(), EncryptionManager::instance());
    return service;
}

// The address and token are loaded first, then updateHost() builds the client from that address.
// With an empty host it returns false and the client without hooks stays.
QCoro::Task<> ApiService::init()
{
    QPointer self(this);
    loadServerConfig();
    co_await loadToken();
    if (!self) co_return;
    updateHost(m_host, m_useHttps);
}

// An empty host changes nothing: address, stored settings and client all stay as they were.
bool ApiService::updateHost(const QString &host, bool useHttps)
{
    if (host.isEmpty()) return false;
    m_host = host;
    m_useHttps = useHttps;
    saveServerConfig(host, useHttps);
    // Requests under way finish on the client they started on.
    m_httpClient = makeMainClient();
    return true;
}

QString ApiService::baseUrl() const
{
    if (m_host.isEmpty()) return {};
    return (m_useHttps ? "https://"_L1 : "http://"_L1) + m_host + "/im/v1/"_L1;
}

QString ApiService::baseFileUrl() const
{
    if (m_host.isEmpty()) return {};
    return (m_useHttps ? "https://"_L1 : "http://"_L1) + m_host + "/im/v1/file/"_L1;
}

QString ApiService::wsUrl() const
{
    if (m_host.isEmpty()) return {};
    return (m_useHttps ? "wss://"_L1 : "ws://"_L1) + m_host + "/im/v1/ws"_L1;
}

QString ApiService::webrtcWsUrl() const
{
    if (m_host.isEmpty()) return {};
    return (m_useHttps ? "wss://"_L1 : "ws://"_L1) + m_host + "/im/v1/webrtc"_L1;
}

void ApiService::saveServerConfig(const QString &host, bool useHttps)
{
    try {
        m_storage.setString(kServerHostKey, host);
        m_storage.setBool(kServerUseHttpsKey, useHttps);
    } catch (const StorageError &error) {
        // The address still applies to this run; only the next start will not find it.
        Logger::warning(u"saveServerConfig failed: "_s + error.message(), kApiServiceTag);
    }
}

// An entry that is not stored leaves the member's present value in place.
void ApiService::loadServerConfig()
{
    if (const auto host = m_storage.getString(kServerHostKey)) m_host = *host;
    if (const auto useHttps = m_storage.getBool(kServerUseHttpsKey)) m_useHttps = *useHttps;
}

QCoro::Task<> ApiService::setToken(QString token, QString userId, QString deviceKey)
{
    QPointer self(this);
    // Raised before the first wait, so that any clearing or refresh already under way finds itself
    // overtaken. The members are set here too, so requests made during the store's write already
    // carry the new token.
    const quint64 generation = ++m_sessionGeneration;
    const quint64 clearings = m_clearings;
    m_token = token;
    m_userId = userId;
    Logger::info(u"setToken for user %1"_s.arg(userId), kApiServiceTag);
    try {
        co_await m_secureStore->write(kAuthTokenEntry, token);
        // A clearing or a newer sign-in that started meanwhile owns the stores now.
        if (!self || m_sessionGeneration != generation || m_clearings != clearings) co_return;
        m_storage.setString(kUserIdKey, userId);
        m_storage.setString(kDeviceIdKey, deviceKey);
    } catch (const std::exception &error) {
        // A failed write is only logged: the session goes on in memory, while the user and device
        // entries are not written.
        if (self) Logger::info(u"setToken error: "_s + errorText(error), kApiServiceTag);
    }
}

QCoro::Task<> ApiService::loadToken()
{
    QPointer self(this);
    try {
        const QString token = co_await m_secureStore->read(kAuthTokenEntry);
        // The member is set only once the read has succeeded, so a failed read leaves both token
        // and user as they were.
        if (!self) co_return;
        m_token = token;
        m_userId = m_storage.getString(kUserIdKey).value_or(QString());
        Logger::info(u"loadToken for user %1"_s.arg(m_userId), kApiServiceTag);
    } catch (const std::exception &error) {
        if (self) Logger::info(u"loadToken error: "_s + errorText(error), kApiServiceTag);
    }
}

// Gives true when the clearing ran to its end, even if an entry could not be deleted, and false
// when a sign-in or the service's destruction cut it short.
QCoro::Task<bool> ApiService::clearToken()
{
    QPointer self(this);
    const quint64 generation = m_sessionGeneration;
    // Clearings have their own counter: raising the session's would make two overlapping clearings
    // stop each other, while this one still tells setToken() and refreshToken() that the session
    // ended.
    ++m_clearings;
    m_token.clear();
    m_userId.clear();
    // The copy keeps the store alive through the wait should the service be destroyed meanwhile.
    const auto secureStore = m_secureStore;
    for (const QString &entry : {kAuthTokenEntry, kRefreshTokenEntry}) {
        try {
            // Each entry has its own try, so failing to delete the first does not keep the second
            // from being removed.
            co_await secureStore->remove(entry);
        } catch (const std::exception &error) {
            if (self)
                Logger::warning(u"clearToken: could not delete %1: %2"_s.arg(entry, errorText(error)), kApiServiceTag);
        }
        // A sign-in made meanwhile keeps its credentials.
        if (!self || m_sessionGeneration != generation) co_return false;
    }
    try {
        m_storage.remove(kUserIdKey);
        m_storage.remove(kDeviceIdKey);
    } catch (const StorageError &error) {
        Logger::warning(u"clearToken: "_s + error.message(), kApiServiceTag);
    }
    co_return true;
}

QCoro::Task<HttpResponse> ApiService::post(QString path, HttpBody data, PostOptions options)
{
    HttpRequest request{.method = "POST", .path = std::move(path), .body = std::move(data)};
    request.receiveTimeout = options.receiveTimeout;
    request.sendTimeout = options.sendTimeout;
    request.onSendProgress = std::move(options.onSendProgress);
    request.cancelToken = std::move(options.cancelToken);
    request.keepsDataText = options.keepsDataText;
    co_return co_await requestWithRetry(std::move(request), options.maxRetries);
}

QCoro::Task<HttpResponse> ApiService::get(QString path, QUrlQuery queryParameters, int maxRetries)
{
    HttpRequest request{.method = "GET", .path = std::move(path), .query = std::move(queryParameters)};
    co_return co_await requestWithRetry(std::move(request), maxRetries);
}

// Sent once, without the retry loop. The local copy of the client keeps it alive if updateHost()
// replaces the member during the download.
QCoro::Task<HttpResponse> ApiService::downloadFile(QString url, QString savePath)
{
    HttpRequest request{.method = "GET", .path = std::move(url)};
    request.savePath = std::move(savePath);
    const auto client = m_httpClient;
    co_return co_await client->send(std::move(request));
}

// Makes up to retriesLeft + 1 attempts and throws the last failure when they are used up, the
// error is not a retryable one, or the service is gone.
QCoro::Task<HttpResponse> ApiService::requestWithRetry(HttpRequest request, int retriesLeft)
{
    QPointer self(this);
    for (;;) {
        // Each attempt starts from the caller's plain request on the current
        // client, so a resent body is sealed anew with a fresh nonce and timestamp.
        const auto client = m_httpClient;
        // Carried out of the handler because C++ does not allow co_await inside a catch block, and
        // the pause below needs it.
        std::optional<HttpError> failure;
        try {
            co_return co_await client->send(request);
        } catch (const HttpError &error) {
            failure = error;
        }
        if (!isRetryable(*failure) || retriesLeft <= 0 || !self) throw *failure;

        Logger::info(u"请求失败，正在重试... (%1)"_s.arg(retriesLeft), kApiServiceTag);
        // The pause grows by one step per retry: starting from 3 retries it is 0, 1, then 2 steps.
        // Starting from 1 the only retry waits 2 steps, and a count above 3 gives a negative
        // product, which means no pause.
        const auto wait = (3 - retriesLeft) * m_timings.retryWaitStep;
        if (wait.count() > 0) co_await QCoro::sleepFor(wait);
        if (!self) throw *failure;
        --retriesLeft;
    }
}

std::shared_ptr<HttpClient> ApiService::makeMainClient() const
{
    // Requests under way hold the client themselves, so it can outlive this service; the hooks
    // therefore keep a guarded pointer and do nothing once it is null. The const_cast is there
    // because recover() changes the session.
    QPointer self(const_cast<ApiService *>(this));
    HttpClientHooks hooks{
        .onRequest =
            [self](HttpRequest &request) {
                if (self) self->prepareRequest(request);
            },
        .onResponse =
            [self](const HttpRequest &request, HttpResponse &response) {
                if (self) self->openResponse(request, response);
            },
        .onError = [self](HttpRequest request, HttpError error) -> QCoro::Task<std::optional<HttpResponse>> {
            if (!self) co_return std::nullopt;
            co_return co_await self->recover(std::move(request), std::move(error));
        },
    };
    return HttpClient::create({.baseUrl = QUrl(baseUrl()),
                               .connectTimeout = m_timings.connectTimeout,
                               .receiveTimeout = m_timings.receiveTimeout},
                              std::move(hooks));
}

// Scheme, host and port must all match. A port left out counts as the base scheme's default, so an
// https URL with port 443 equals the same one without a port.
bool ApiService::isOwnServer(const QUrl &url) const
{
    const QUrl base(baseUrl());
    if (base.isEmpty()) return false;
    const int defaultPort = base.scheme() == "https"_L1 ? 443 : 80;
    return url.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(base.host(), Qt::CaseInsensitive) == 0 && url.port(defaultPort) == base.port(defaultPort);
}

void ApiService::setAuthHeaders(HttpRequest &request) const
{
    request.setHeader("Authorization", "Bearer " + m_token.toUtf8());
    request.setHeader("token", m_token.toUtf8());
    if (!m_userId.isEmpty()) request.setHeader("userId", m_userId.toUtf8());
}

// Gives nothing when the encryption yields no envelope; prepareRequest() then leaves the prepared
// body unset.
std::optional<QByteArray> ApiService::sealedBody(const HttpRequest &request) const
{
    if (const auto *json = std::get_if<QJsonValue>(&request.body)) {
        const auto envelope = m_encryption.encryptRequest(*json);
        if (!envelope) return std::nullopt;
        return envelope->toJsonText();
    }
    // An ordered body is sealed as the exact text it goes out as, so its key
    // order survives; the envelope of a text is the same for REST and frames.
    const auto envelope = m_encryption.encryptWebSocketMessage(QString::fromUtf8(request.jsonBodyText()));
    if (!envelope) return std::nullopt;
    return envelope->toUtf8();
}

void ApiService::prepareRequest(HttpRequest &request) const
{
    // Credentials and sealing belong to the configured server only: a file URL
    // on another host must not learn the session token.
    if (isNoAuthPath(request.url) || !isOwnServer(request.url)) return;

    if (!m_token.isEmpty()) setAuthHeaders(request);
    // The credentials are already on by now, so a request without a JSON object body, or one made
    // before the keys are ready, still carries them.
    if (!m_encryption.keysReady() || !request.hasJsonObjectBody()) return;

    if (const auto envelope = sealedBody(request)) {
        // Body and header are set together, so the header appears only on a body that was really
        // sealed.
        request.preparedBody = *envelope;
        request.setHeader("X-Encrypted", "true");
    } else {
        Logger::warning(u"ApiService: encryption returned null"_s, kApiServiceTag);
    }
    Logger::debug(u"[ApiService] prepared %1: credentials %2, sealed %3"_s.arg(request.url.path())
                      .arg(m_token.isEmpty() ? u"no"_s : u"yes"_s)
                      .arg(request.preparedBody ? u"yes"_s : u"no"_s),
                  kApiServiceTag);
}

void ApiService::openResponse(const HttpRequest &request, HttpResponse &response) const
{
    // Where the answer came from, after any redirect: only the configured server seals replies.
    if (!m_encryption.keysReady() || !response.data.isObject() || !isOwnServer(response.url)) return;
    const QJsonObject body = response.data.toObject();
    // Replies lacking one of these three keys are not sealed and pass through untouched.
    if (!body.contains("data"_L1) || !body.contains("signature"_L1) || !body.contains("timestamp"_L1)) return;

    // A caller that reads the data from its text (a page of history) is
    // spared the generic parse of it here.
    std::optional<QByteArray> text;
    std::optional<QJsonValue> plain;
    if (request.keepsDataText) {
        text = m_encryption.decryptResponseText(body);
        // The null marks success without a parse: the caller finds "data" null and the content in
        // dataText.
        if (text) plain = QJsonValue(QJsonValue::Null);
    } else {
        plain = m_encryption.decryptResponse(body);
    }
    if (!plain) {
        Logger::warning(u"ApiService: decryption returned null, keeping original data"_s, kApiServiceTag);
        return;
    }
    const QJsonValue code = body.value("code"_L1);
    const QJsonValue message = body.value("message"_L1);
    // The sealed envelope is replaced by a plain {code, message, data}. A missing or null code
    // becomes 200, so ApiReply's check accepts an opened reply that names no code.
    response.data = QJsonObject{{u"code"_s, code.isUndefined() || code.isNull() ? QJsonValue(200) : code},
                                {u"message"_s, message.isUndefined() || message.isNull() ? QJsonValue(u""_s) : message},
                                {u"data"_s, *plain}};
    response.dataText = std::move(text);
}

// Answers a 401 by refreshing the session and repeating the request once. An empty result means
// there is no replacement reply, whether the error was another one, the refresh failed or the
// repeat failed too.
QCoro::Task<std::optional<HttpResponse>> ApiService::recover(HttpRequest request, HttpError error)
{
    if (error.kind() != HttpError::Kind::badResponse || error.statusCode() != 401) co_return std::nullopt;
    // The refresh call and a request already repeated after one are not
    // refreshed again: a server that keeps answering 401 must not loop.
    if (request.isTokenRefresh || request.retriedAfterRefresh) co_return std::nullopt;

    QPointer self(this);
    const bool refreshed = co_await refreshToken();
    // The token is checked again because a sign-out may have emptied it by the time the refresh
    // reports success.
    if (!self || !refreshed || m_token.isEmpty()) co_return std::nullopt;

    // Sent again from the plain body: the request step seals it once more, never twice.
    request.preparedBody.reset();
    request.headers.removeIf(
        [](const auto &header) { return header.first.compare("X-Encrypted", Qt::CaseInsensitive) == 0; });
    setAuthHeaders(request);
    request.retriedAfterRefresh = true;
    // Read after the refresh, so the repeat uses the client of the present address.
    const auto client = m_httpClient;
    try {
        co_return co_await client->send(std::move(request));
    } catch (const std::exception &retryError) {
        Logger::error(u"Request retry after token refresh failed"_s, kApiServiceTag, errorText(retryError));
    }
    co_return std::nullopt;
}

// Trades the stored refresh token for a new session and tells whether that worked. A refused or
// malformed answer, or an exception, clears the session; a missing refresh token, or being
// overtaken, returns false and clears nothing.
QCoro::Task<bool> ApiService::refreshToken()
{
    QPointer self(this);
    // The refresh belongs to the session that got the 401: once another one
    // signs in, or this one signs out, its outcome is nobody's to install or clear.
    const quint64 generation = m_sessionGeneration;
    const quint64 clearings = m_clearings;
    // The pointer is tested first, since the counters cannot be read once the service is gone. It
    // must be asked after each wait, before anything is stored or cleared.
    const std::function<bool()> superseded = [&] {
        return !self || m_sessionGeneration != generation || m_clearings != clearings;
    };
    // Stays null unless an exception is caught, which keeps the malformed answer, logged already,
    // from being logged twice. It also lets clearToken() be awaited outside the handler.
    QString failure;
    try {
        const QString stored = co_await m_secureStore->read(kRefreshTokenEntry);
        if (superseded()) co_return false;
        if (stored.isEmpty()) {
            Logger::warning(u"refreshToken failed: no refresh token found"_s, kApiServiceTag);
            co_return false;
        }

        HttpRequest request{
            .method = "POST", .path = u"user/refresh"_s, .body = QJsonValue(QJsonObject{{u"refresh_token"_s, stored}})};
        // Makes recover() decline a 401 to this very call, so a refresh cannot set off another.
        request.isTokenRefresh = true;
        const auto client = m_httpClient;
        const HttpResponse response = co_await client->send(std::move(request));
        if (superseded()) co_return false;

        if (response.statusCode != 200) {
            Logger::error(u"Token refresh failed: HTTP %1"_s.arg(response.statusCode), kApiServiceTag);
            co_await clearToken();
            co_return false;
        }
        const QJsonObject body = response.data.toObject();
        // Two codes must agree: the HTTP status tested above and the "code" inside the body.
        if (response.data.isObject() && body.value("code"_L1).toInt() == 200 && body.contains("data"_L1)) {
            const QJsonObject data = body.value("data"_L1).toObject();
            const QJsonValue token = data.value("token"_L1);
            const QJsonValue userId = data.value("objectId"_L1);
            const QJsonValue key = data.value("key"_L1);
            const QJsonValue refresh = data.value("refresh_token"_L1);
            // Caught by this function's own handler below, so an incomplete answer ends in
            // clearToken() before any part of it is installed.
            if (!token.isString() || !userId.isString() || !key.isString() || !refresh.isString())
                throw std::runtime_error("refresh reply lacks token, objectId, key or refresh_token");
            // setToken() raises the session counter, so superseded() holds from here on; that is
            // why only the pointer is checked next.
            co_await setToken(token.toString(), userId.toString(), key.toString());
            if (!self) co_return false;
            co_await m_secureStore->write(kRefreshTokenEntry, refresh.toString());
            co_return true;
        }
        Logger::error(u"Token refresh failed: invalid response format"_s, kApiServiceTag);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (superseded()) co_return false;
    if (!failure.isNull()) Logger::error(u"Token refresh failed with error: "_s + failure, kApiServiceTag);
    co_await clearToken();
    co_return false;
}

QString ApiService::parseFileURL(const QString &path) const
{
    if (path.isEmpty()) return {};
    if (path.startsWith("http://"_L1) || path.startsWith("https://"_L1)) return path;
    // The base ends in a slash, so a leading one is dropped: "/a.png" and "a.png" give the same
    // URL. With no host set the base is empty and just the path comes back.
    return baseFileUrl() + (path.startsWith(u'/') ? path.mid(1) : path);
}

// Gives the round trip in milliseconds, or nothing for an empty host or a failed request. The host
// is a parameter and the URL absolute, so a server can be tried before updateHost() adopts it.
QCoro::Task<std::optional<qint64>> ApiService::ping(QString host, bool useHttps)
{
    if (host.isEmpty()) co_return std::nullopt;
    QElapsedTimer elapsed;
    elapsed.start();
    const QString url = (useHttps ? "https://"_L1 : "http://"_L1) + host + "/im/v1/debug/ping"_L1;
    const auto client = m_pingClient;
    HttpRequest request{.method = "GET", .path = url};
    try {
        co_await client->send(std::move(request));
        co_return elapsed.elapsed();
    } catch (const std::exception &error) {
        Logger::error(u"ping failed: "_s + errorText(error), kApiServiceTag);
    }
    co_return std::nullopt;
}
