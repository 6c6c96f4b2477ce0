#pragma once

#include "core/api/http_request.h"
#include "core/api/http_response.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrlQuery>

#include <chrono>
#include <memory>
#include <optional>

class EncryptionManager;
class HttpClient;
class HttpError;
class SecureStore;
class StorageService;

struct ApiTimings
{
    std::chrono::milliseconds connectTimeout = std::chrono::seconds(10);
    std::chrono::milliseconds receiveTimeout = std::chrono::seconds(30);
    std::chrono::milliseconds pingConnectTimeout = std::chrono::seconds(3);
    std::chrono::milliseconds pingReceiveTimeout = std::chrono::seconds(3);
    // A retry waits (3 - retries left) times this: 1 s, then 2 s with the default two retries.
    std::chrono::milliseconds retryWaitStep = std::chrono::seconds(1);
};

struct PostOptions
{
    int maxRetries = 2;
    std::function<void(qint64 sent, qint64 total)> onSendProgress;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    std::optional<std::chrono::milliseconds> sendTimeout;
    // Aborts the request, and any retry of it, when cancelled.
    std::shared_ptr<DownloadCancelToken> cancelToken;
    // A sealed reply's data is left as text for the caller (HttpResponse::dataText).
    bool keepsDataText = false;
};

// The process's REST client: the server address, the session credentials, and
// the main HTTP client whose steps add authentication, seal JSON bodies, open
// sealed replies and try a token refresh on HTTP 401. Feature APIs call `post`
// and `get`; failures arrive as HttpError after the bounded retries.
class ApiService : public QObject
{
    Q_OBJECT
public:
    ApiService(StorageService &storage, std::shared_ptr<SecureStore> secureStore, EncryptionManager &encryption,
               ApiTimings timings = {}, QObject *parent = nullptr);
    ~ApiService() override;

    static ApiService &instance();

    // Start-up: the stored server address and credentials, then a client for them.
    QCoro::Task<> init();
    // Applies a server address; false (and nothing changed) for an empty host.
    bool updateHost(const QString &host, bool useHttps);

    const QString &host() const { return m_host; }
    bool useHttps() const { return m_useHttps; }
    QString baseUrl() const;
    QString baseFileUrl() const;
    QString wsUrl() const;
    QString webrtcWsUrl() const;

    void saveServerConfig(const QString &host, bool useHttps);
    void loadServerConfig();

    // Credentials: kept in memory at once, then stored (a failing store is logged and ignored).
    const QString &token() const { return m_token; }
    const QString &userId() const { return m_userId; }
    QCoro::Task<> setToken(QString token, QString userId, QString deviceKey);
    QCoro::Task<> loadToken();
    // Forgets the credentials in memory and in the stores. Stops where it is,
    // and answers false, when a sign-in (setToken) happens while it waits on
    // the store, so the session signed in meanwhile keeps what it stored.
    QCoro::Task<bool> clearToken();
    // Moves with every sign-in (setToken): work that began under one session
    // compares it after each wait to tell whether a newer one has taken over.
    quint64 sessionGeneration() const { return m_sessionGeneration; }

    QCoro::Task<HttpResponse> post(QString path, HttpBody data = {}, PostOptions options = {});
    QCoro::Task<HttpResponse> get(QString path, QUrlQuery queryParameters = {}, int maxRetries = 2);
    QCoro::Task<HttpResponse> downloadFile(QString url, QString savePath);
    QCoro::Task<bool> refreshToken();

    // The absolute URL of a server file path.
    QString parseFileURL(const QString &path) const;
    // Round-trip milliseconds of GET debug/ping, or nothing when the server does not answer 2xx.
    QCoro::Task<std::optional<qint64>> ping(QString host, bool useHttps);

    const ApiTimings &timings() const { return m_timings; }

private:
    QCoro::Task<HttpResponse> requestWithRetry(HttpRequest request, int retriesLeft);
    void prepareRequest(HttpRequest &request) const;
    // The envelope text of a JSON object body; nothing when sealing fails.
    std::optional<QByteArray> sealedBody(const HttpRequest &request) const;
    void openResponse(const HttpRequest &request, HttpResponse &response) const;
    QCoro::Task<std::optional<HttpResponse>> recover(HttpRequest request, HttpError error);
    void setAuthHeaders(HttpRequest &request) const;
    bool isOwnServer(const QUrl &url) const;
    std::shared_ptr<HttpClient> makeMainClient() const;

    StorageService &m_storage;
    std::shared_ptr<SecureStore> m_secureStore;
    EncryptionManager &m_encryption;
    ApiTimings m_timings;

    QString m_host;
    bool m_useHttps = false;
    QString m_token;
    QString m_userId;
    quint64 m_sessionGeneration = 0;
    quint64 m_clearings = 0; // moves with every clearToken
    std::shared_ptr<HttpClient> m_httpClient;
    std::shared_ptr<HttpClient> m_pingClient;
};
