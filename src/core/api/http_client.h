#pragma once

#include "core/api/http_request.h"
#include "core/api/http_response.h"

#include <QCoroTask>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class HttpError;
class QNetworkAccessManager;

struct HttpClientOptions
{
    QUrl baseUrl; // relative paths are appended to it; empty: only absolute URLs work
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::milliseconds receiveTimeout{0};
    std::optional<std::chrono::milliseconds> sendTimeout;
};

// The steps a client runs around every request: before it is sent, after a
// successful answer, and on a failure (which may produce an answer after all).
struct HttpClientHooks
{
    std::function<void(HttpRequest &)> onRequest;
    std::function<void(const HttpRequest &, HttpResponse &)> onResponse;
    std::function<QCoro::Task<std::optional<HttpResponse>>(HttpRequest, HttpError)> onError;
};

// One HTTP client: a connection pool, a base URL, timeouts and hooks. Answers
// with a status outside 200 to 299 fail with HttpError::Kind::badResponse.
//
// Redirects are followed by the client itself, each hop prepared by the
// request hook as a request of its own: credentials and a sealed body go only
// where the hook puts them, never along to another origin. A redirect that
// keeps the method and body (307, 308) is refused when it leads to another
// origin than the caller addressed; one from HTTPS to plain HTTP is refused.
// A request keeps its client alive until it finishes, so a client can be
// replaced while requests are still under way on it.
class HttpClient : public std::enable_shared_from_this<HttpClient>
{
public:
    static std::shared_ptr<HttpClient> create(HttpClientOptions options, HttpClientHooks hooks = {});
    ~HttpClient();

    // Sends through the hooks. Throws HttpError.
    QCoro::Task<HttpResponse> send(HttpRequest request);

    // The URL a request goes to.
    QUrl resolve(const HttpRequest &request) const;
    const HttpClientOptions &options() const { return m_options; }

private:
    struct Redirect
    {
        int status = 0;
        QUrl target; // absolute
    };

    HttpClient(HttpClientOptions options, HttpClientHooks hooks);
    // Sends `prepared` and follows the server's redirects; `given` is the
    // request as the caller made it, from which a redirected request is built.
    QCoro::Task<HttpResponse> transfer(HttpRequest given, HttpRequest prepared);
    // One request on the wire: the answer, or where the server redirects it.
    QCoro::Task<std::variant<HttpResponse, Redirect>> transferOnce(HttpRequest request);
    HttpRequest redirected(const HttpRequest &given, const HttpRequest &current, const Redirect &redirect) const;

    HttpClientOptions m_options;
    HttpClientHooks m_hooks;
    std::unique_ptr<QNetworkAccessManager> m_network;
};
