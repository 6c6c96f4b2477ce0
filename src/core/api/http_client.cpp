/*
 * Turns an HttpRequest into network traffic and the outcome into an HttpResponse or a thrown
 * HttpError. A call to send() resolves the URL, runs the request hook on a copy and hands both
 * copies to transfer(), which loops over transferOnce() and builds each following hop with
 * redirected(). transferOnce() picks the body form, starts the reply, ties it to the cancel token,
 * the watchdog and an optional file, waits for it to finish and classifies the result. The helpers
 * above the class code decide on origins, redirects, resending and proxies.
 */
#include "core/api/http_client.h"

#include "core/api/download_cancel_token.h"
#include "core/api/http_error.h"
#include "core/api/http_error_kind.h"
#include "core/api/request_watchdog.h"
#include "core/utils/json_text.h"

#include <QCoroNetworkReply>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {
// Knows http and https only, in either case. With a base URL set, a path with another scheme is
// therefore joined to the base like a relative one.
bool isAbsolute(const QString &path)
{
    return path.startsWith("http://"_L1, Qt::CaseInsensitive) || path.startsWith("https://"_L1, Qt::CaseInsensitive);
}

// An empty body gives Undefined, so callers can tell "nothing sent" from a value. A body that does
// not parse as JSON is kept as text, which is what an HTML error page comes out as.
QJsonValue decodeBody(const QByteArray &body)
{
    if (body.isEmpty()) return QJsonValue::Undefined;
    if (auto json = JsonText::parse(body)) return *json;
    return QString::fromUtf8(body);
}

// Browsers stop after about as many.
constexpr int kMaxRedirects = 20;

QString displayUrl(const QUrl &url)
{
    return url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    // Taking the default from `a` alone is enough, because the ports are compared only once the
    // schemes have matched.
    const int defaultPort = a.scheme() == "https"_L1 ? 443 : 80;
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort) == b.port(defaultPort);
}

// Other 3xx statuses, such as 304, are not followed; transferOnce() reports them as badResponse.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Before any status line has arrived the attribute is invalid and reads as 0, so the reply does
// not count as successful.
bool isSuccess(const QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status < 300;
}

// Methods a server must be able to take twice. Anything else is sent once per attempt.
bool isIdempotent(const QByteArray &method)
{
    return method == "GET" || method == "HEAD" || method == "PUT" || method == "DELETE" || method == "OPTIONS";
}

// A request body that Qt can send once only. When the server closes a kept
// connection after the request went out, Qt quietly rewinds the body and sends
// the request again; this body refuses to rewind once read unless the server
// has answered (Qt also rewinds for a 307 or 308 answer), so Qt fails the
// reply instead (ContentReSendError). Not a QBuffer: Qt sends those from their
// bytes directly and rewinds them without asking.
class OnceOnlyBody final : public QIODevice
{
public:
    explicit OnceOnlyBody(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
        // Unbuffered keeps QIODevice from reading ahead, so m_offset and m_read reflect what the
        // reader has really taken.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    // Called after the send, since the reply does not exist earlier. Until then answered() is
    // false and a rewind after reading is refused.
    void setReply(QNetworkReply *reply) { m_reply = reply; }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }
    bool seek(qint64 position) override
    {
        // Only a step backwards after a read is refused. Seeking forward, or to the current
        // position, passes; so does a rewind once a status has arrived.
        if (position < m_offset && m_read && !answered()) return false;
        if (position > m_bytes.size() || !QIODevice::seek(position)) return false;
        m_offset = position;
        return true;
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // The rest of the body limits the read: with 10 bytes, an offset of 8 and maxSize 4, the
        // count is 2. At the end it is 0 and m_read stays as it was, so an empty body can always
        // be rewound.
        const qint64 count = std::min(maxSize, m_bytes.size() - m_offset);
        if (count <= 0) return 0;
        std::memcpy(data, m_bytes.constData() + m_offset, size_t(count));
        m_offset += count;
        m_read = true;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    bool answered() const { return m_reply && m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid(); }

    QByteArray m_bytes;
    qint64 m_offset = 0;
    // Set by the first byte handed out and not cleared by a later seek.
    bool m_read = false;
    QPointer<QNetworkReply> m_reply;
};

// Sends `bytes` as a body Qt can send once only. A plain function: the body's
// type stays out of the calling coroutine's frame.
QNetworkReply *sendOnce(QNetworkAccessManager &network, const QNetworkRequest &request, const QByteArray &method,
                        QByteArray bytes)
{
    // The body has to outlive the upload. Making the reply its parent ensures that, and deletes
    // the body together with the reply.
    auto *body = new OnceOnlyBody(std::move(bytes));
    QNetworkReply *reply = network.sendCustomRequest(request, method, body);
    body->setParent(reply);
    body->setReply(reply);
    return reply;
}

// Relies on Qt numbering its proxy errors as one block between these two values.
bool isProxyError(QNetworkReply::NetworkError error)
{
    return error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::UnknownProxyError;
}

// Whether requests to `url` go through a proxy. Qt does not always say that a
// connection failure was the proxy's: a plain-HTTP proxy is connected to like
// the server itself, and a SOCKS proxy's refusal comes as an unknown error.
bool goesThroughProxy(const QUrl &url)
{
    // Qt lists the proxies in order of preference, so the first entry tells how the connection is
    // made.
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    return !proxies.isEmpty() && proxies.first().type() != QNetworkProxy::NoProxy;
}

} // namespace

// The constructor is private, so std::make_shared cannot reach it. The client must be owned by a
// shared_ptr, because send() calls shared_from_this().
std::shared_ptr<HttpClient> HttpClient::create(HttpClientOptions options, HttpClientHooks hooks)
{
    return std::shared_ptr<HttpClient>(new HttpClient(std::move(options), std::move(hooks)));
}

HttpClient::HttpClient(HttpClientOptions options, HttpClientHooks hooks)
    : m_options(std::move(options))
    , m_hooks(std::move(hooks))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    // transferOnce() owns each reply through a unique_ptr; automatic deletion by the manager would
    // free it a second time.
    m_network->setAutoDeleteReplies(false);
}

// Defined here, where QNetworkAccessManager is a complete type, as the unique_ptr member needs for
// its deletion.
HttpClient::~HttpClient() = default;

QUrl HttpClient::resolve(const HttpRequest &request) const
{
    QUrl url;
    if (isAbsolute(request.path) || m_options.baseUrl.isEmpty()) {
        url = QUrl(request.path);
    } else {
        QString base = m_options.baseUrl.toString();
        QString path = request.path;
        if (base.endsWith(u'/') && path.startsWith(u'/'))
            path.remove(0, 1);
        else if (!base.endsWith(u'/') && !path.startsWith(u'/') && !path.isEmpty())
            base += u'/';
        url = QUrl(base + path);
    }
    if (!request.query.isEmpty()) {
        // Starts from the query already in the URL, so the request's items are added to it rather
        // than replacing it.
        QUrlQuery query(url);
        // Escaped in full, "+" included: servers read a bare "+" in a query as a space.
        for (const auto &[key, value] : request.query.queryItems(QUrl::FullyDecoded))
            query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(key)),
                               QString::fromLatin1(QUrl::toPercentEncoding(value)));
        url.setQuery(query);
    }
    return url;
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    // The request keeps its client, and with it the connection pool, alive.
    const auto self = shared_from_this();
    // Resolved before the copy is made, so the hook and the redirect code both see the final URL.
    // `request` itself stays free of the hook's changes and serves as the template for later hops.
    request.url = resolve(request);
    HttpRequest prepared = request;
    // Runs outside the try block: an exception from this first hook call goes straight to the
    // caller and does not reach onError.
    if (m_hooks.onRequest) m_hooks.onRequest(prepared);

    std::optional<HttpError> failure;
    try {
        HttpResponse response = co_await transfer(std::move(request), prepared);
        // Inside the try block, so an HttpError thrown by the response hook is offered to onError
        // like a network failure. After redirects the hook still receives the first prepared
        // request, not the last hop.
        if (m_hooks.onResponse) m_hooks.onResponse(prepared, response);
        co_return response;
    } catch (const HttpError &error) {
        // C++ does not allow co_await in a catch handler, so the error is carried out of it before
        // the asynchronous hook runs.
        failure = error;
    }
    if (m_hooks.onError) {
        // A recovered answer is returned as it is, without passing through onResponse. An empty
        // optional lets the failure be thrown.
        if (auto recovered = co_await m_hooks.onError(prepared, *failure)) co_return std::move(*recovered);
    }
    throw *failure;
}

QCoro::Task<HttpResponse> HttpClient::transfer(HttpRequest given, HttpRequest prepared)
{
    const auto self = shared_from_this();
    HttpRequest current = std::move(prepared);
    for (int redirects = 0;; ++redirects) {
        auto outcome = co_await transferOnce(current);
        if (auto *response = std::get_if<HttpResponse>(&outcome)) co_return std::move(*response);
        // The counter starts at 0, so 20 redirects are followed and the 21st throws; at most 21
        // requests go out for one call.
        if (redirects == kMaxRedirects)
            throw HttpError(HttpError::Kind::unknown, u"Too many redirects from %1"_s.arg(displayUrl(given.url)));
        current = redirected(given, current, std::get<Redirect>(outcome));
    }
}

HttpRequest HttpClient::redirected(const HttpRequest &given, const HttpRequest &current, const Redirect &redirect) const
{
    const QUrl &target = redirect.target;
    // Compared with the previous hop, so a chain that moved up to HTTPS cannot drop back later.
    if (current.url.scheme() == "https"_L1 && target.scheme() != "https"_L1)
        throw HttpError(HttpError::Kind::unknown, u"Refused an insecure redirect from %1 to %2"_s.arg(
                                                      displayUrl(current.url), displayUrl(target)));
    if (target.scheme() != "http"_L1 && target.scheme() != "https"_L1)
        throw HttpError(HttpError::Kind::unknown, u"Refused a redirect to %1"_s.arg(displayUrl(target)));

    // Each hop starts again from what the caller gave, so the request hook
    // decides afresh what this origin may see.
    HttpRequest next = given;
    next.path = target.toString();
    next.url = target;
    next.query.clear(); // the target carries its own query
    // 307 and 308 repeat the method. With 301, 302 and 303, whatever is not GET or HEAD goes on as
    // a GET without a body: a POST answered by 303 fetches the target.
    const bool keepsMethod = redirect.status == 307 || redirect.status == 308;
    if (!keepsMethod && current.method != "GET" && current.method != "HEAD") {
        next.method = "GET";
        next.body = std::monostate{};
    } else {
        next.method = current.method;
        // The origin is checked against the URL the caller addressed, not the last hop. A redirect
        // to another origin still passes when there is no body to carry.
        if (!std::holds_alternative<std::monostate>(next.body) && !sameOrigin(target, given.url))
            throw HttpError(HttpError::Kind::unknown,
                            u"Refused to send a request body on from %1 to another origin, %2"_s.arg(
                                displayUrl(given.url), displayUrl(target)));
    }
    if (m_hooks.onRequest) m_hooks.onRequest(next);
    return next;
}

QCoro::Task<std::variant<HttpResponse, HttpClient::Redirect>> HttpClient::transferOnce(HttpRequest request)
{
    const auto self = shared_from_this();
    QNetworkRequest networkRequest(request.url);
    // Every hop goes back through the request hook: see redirected().
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    QByteArray payload;
    QHttpMultiPart *multipart = nullptr;
    bool hasBody = false;
    // A body prepared by a hook wins over the caller's `body`, which may still be set beside it.
    if (request.preparedBody) {
        payload = *request.preparedBody;
        hasBody = true;
    } else if (std::holds_alternative<QJsonValue>(request.body) ||
               std::holds_alternative<OrderedJsonObject>(request.body)) {
        payload = request.jsonBodyText();
        hasBody = true;
    } else if (const auto *form = std::get_if<MultipartForm>(&request.body)) {
        QString error;
        multipart = form->build(&error);
        if (!multipart) throw HttpError(HttpError::Kind::unknown, error);
        hasBody = true;
    }
    // Applies only when no content type was set. Multipart is left out because Qt writes that
    // header itself, with the boundary between the parts.
    if (hasBody && !multipart && networkRequest.header(QNetworkRequest::ContentTypeHeader).isNull())
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json; charset=utf-8"_s);

    // Checked before anything is sent. The multipart object has no owner at this point, so it must
    // be deleted by hand.
    if (request.cancelToken && request.cancelToken->isCancelled()) {
        delete multipart;
        throw HttpError(HttpError::Kind::cancel, u"The request was cancelled"_s);
    }

    std::unique_ptr<QNetworkReply> reply;
    if (multipart) {
        reply.reset(m_network->sendCustomRequest(networkRequest, request.method, multipart));
        // Qt reads the parts while uploading, so they must live as long as the reply.
        multipart->setParent(reply.get());
    } else if (hasBody && !isIdempotent(request.method)) {
        // One attempt is one request on the wire: retrying is the caller's decision.
        reply.reset(sendOnce(*m_network, networkRequest, request.method, std::move(payload)));
    } else if (hasBody) {
        reply.reset(m_network->sendCustomRequest(networkRequest, request.method, payload));
    } else {
        reply.reset(m_network->sendCustomRequest(networkRequest, request.method));
    }

    // The reply is the receiver, so the connection ends with it and a token that lives longer no
    // longer reaches it.
    if (request.cancelToken)
        QObject::connect(request.cancelToken.get(), &DownloadCancelToken::cancelled, reply.get(),
                         &QNetworkReply::abort);

    // The request's own timeouts take precedence over the client's. hasBody tells the watchdog
    // whether there is an upload to watch.
    auto *watchdog = new RequestWatchdog(reply.get(), m_options.connectTimeout,
                                         request.sendTimeout ? request.sendTimeout : m_options.sendTimeout,
                                         request.receiveTimeout.value_or(m_options.receiveTimeout), hasBody);
    if (request.onSendProgress) {
        QObject::connect(reply.get(), &QNetworkReply::uploadProgress, reply.get(),
                         [report = request.onSendProgress](qint64 sent, qint64 total) {
                             // Qt ends every upload with a (0, 0) that would take a progress bar back to nothing.
                             if (sent == 0 && total == 0) return;
                             report(sent, total);
                         });
    }

    // QSaveFile writes to a temporary file and replaces the target on commit(), so a failed
    // download leaves an existing file untouched.
    std::unique_ptr<QSaveFile> file;
    QString fileError;
    if (!request.savePath.isEmpty()) {
        file = std::make_unique<QSaveFile>(request.savePath);
        if (!file->open(QIODevice::WriteOnly)) {
            // The request is already under way here, so it is stopped before the throw.
            reply->abort();
            throw HttpError(HttpError::Kind::unknown,
                            u"Cannot write %1: %2"_s.arg(request.savePath, file->errorString()));
        }
        // The captured references point into this coroutine's frame, which keeps `file` and
        // `fileError` alive while it is suspended below.
        QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&file, &fileError, raw = reply.get()] {
            // Only a successful answer's body is the file; a redirect's or an error page is not.
            if (!fileError.isEmpty() || !isSuccess(raw)) return;
            // Writing each piece as it arrives keeps a large download out of memory. The first
            // failed write stores its reason and aborts the reply, which ends the wait below.
            if (file->write(raw->readAll()) < 0) {
                fileError = file->errorString();
                raw->abort();
            }
        });
    }

    // An abort finishes the reply too, so cancellation, timeouts and write errors all continue
    // from here and are told apart below.
    co_await qCoro(reply.get()).waitForFinished();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    HttpResponse response;
    response.url = reply->url();
    // 0 means that no status line was received.
    response.statusCode = status.isValid() ? status.toInt() : 0;
    response.headers = reply->rawHeaderPairs();

    const QVariant location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    // Followed only if the exchange ended cleanly: a cancel or timeout during a redirect answer is
    // reported as a failure. A redirect status without a location falls through and becomes
    // badResponse.
    if (isRedirect(response.statusCode) && location.isValid() && reply->error() == QNetworkReply::NoError &&
        watchdog->expired() == RequestWatchdog::Expired::none) {
        if (file) file->cancelWriting();
        co_return Redirect{.status = response.statusCode, .target = request.url.resolved(location.toUrl())};
    }

    if (file) {
        // Must come before the general classification, where the abort made by the write handler
        // would pass for a cancellation by the caller.
        if (!fileError.isEmpty()) {
            file->cancelWriting();
            throw HttpError(HttpError::Kind::unknown, u"Cannot write %1: %2"_s.arg(request.savePath, fileError));
        }
        // Picks up bytes still buffered when the reply finished. With a save path the body is not
        // decoded, so `data` stays undefined, for an error answer too.
        if (isSuccess(reply.get())) file->write(reply->readAll());
    } else if (reply->isOpen()) { // an aborted reply is closed
        response.data = decodeBody(reply->readAll());
    }

    const bool answered = status.isValid();
    // Both conditions are needed: a transfer can break off after a 200 has arrived.
    const bool success =
        reply->error() == QNetworkReply::NoError && response.statusCode >= 200 && response.statusCode < 300;
    if (!success) {
        if (file) file->cancelWriting();
        if (reply->error() == QNetworkReply::ContentReSendError)
            throw HttpError(HttpError::Kind::connectionError,
                            u"The server closed the connection without answering %1"_s.arg(displayUrl(request.url)));
        // A timeout or cancellation outranks a status already received: a 500 whose body stalls
        // until the watchdog expires is a receiveTimeout, not a badResponse.
        if (answered && watchdog->expired() == RequestWatchdog::Expired::none &&
            reply->error() != QNetworkReply::OperationCanceledError) {
            throw HttpError(HttpError::Kind::badResponse,
                            u"HTTP %1 from %2"_s.arg(response.statusCode).arg(displayUrl(response.url)),
                            std::move(response));
        }
        const HttpError::Kind kind = httpErrorKind(reply->error(), watchdog->expired());
        HttpError error(kind, reply->errorString());
        // The proxy lookup runs only for connection errors that Qt did not already blame on the
        // proxy.
        error.setProxyFailure(isProxyError(reply->error()) ||
                              (kind == HttpError::Kind::connectionError && goesThroughProxy(request.url)));
        throw error;
    }
    // The target file appears only here. commit() also fails if an earlier write did, so such an
    // error surfaces at this point.
    if (file && !file->commit())
        throw HttpError(HttpError::Kind::unknown, u"Cannot write %1: %2"_s.arg(request.savePath, file->errorString()));
    co_return response;
}
