#include "core/api/file_download_client.h"

#include "core/api/download_cancel_token.h"
#include "core/api/http_error.h"
#include "core/api/http_error_kind.h"
#include "core/api/request_watchdog.h"
#include "core/utils/logger.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <functional>

using namespace Qt::StringLiterals;

namespace {
const QString kFileDownloadClientTag = u"FileDownload"_s;

// Qt stops reading from the socket while this much is unread, so a disk that
// is slower than the network holds the download back instead of filling memory.
constexpr qint64 kDownloadReadBufferBytes = 1024 * 1024;

QString urlForLog(const QUrl &url)
{
    return url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
}

int statusOf(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

HttpResponse headOf(const QNetworkReply *reply)
{
    HttpResponse response;
    response.url = reply->url();
    response.statusCode = statusOf(reply);
    response.headers = reply->rawHeaderPairs();
    return response;
}

QNetworkRequest networkRequest(const QUrl &url, const FileDownloadClient::Headers &headers)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The bytes on disk must be the bytes the server holds; a transparently
    // decoded body would also make Range offsets meaningless.
    request.setRawHeader("Accept-Encoding", "identity");
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    return request;
}

// The outcome of a finished reply: its answer, or the HttpError it ends in.
HttpResponse finish(QNetworkReply *reply, const RequestWatchdog &watchdog, const QUrl &url)
{
    HttpResponse response = headOf(reply);
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    const bool success =
        reply->error() == QNetworkReply::NoError && response.statusCode >= 200 && response.statusCode < 300;
    Logger::debug(
        u"%1 %2 -> %3"_s
            .arg(QString::fromLatin1(reply->operation() == QNetworkAccessManager::HeadOperation ? "HEAD" : "GET"),
                 urlForLog(url))
            .arg(answered ? QString::number(response.statusCode) : reply->errorString()),
        kFileDownloadClientTag);
    if (success) return response;
    if (answered && watchdog.expired() == RequestWatchdog::Expired::none &&
        reply->error() != QNetworkReply::OperationCanceledError &&
        (response.statusCode < 200 || response.statusCode >= 300)) {
        const QString message = u"HTTP %1 from %2"_s.arg(response.statusCode).arg(urlForLog(response.url));
        throw HttpError(HttpError::Kind::badResponse, message, std::move(response));
    }
    throw HttpError(httpErrorKind(reply->error(), watchdog.expired()), reply->errorString());
}
} // namespace

std::shared_ptr<FileDownloadClient> FileDownloadClient::create(FileDownloadOptions options)
{
    return std::shared_ptr<FileDownloadClient>(new FileDownloadClient(options));
}

FileDownloadClient::FileDownloadClient(FileDownloadOptions options)
    : m_options(options)
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    m_network->setAutoDeleteReplies(false);
}

FileDownloadClient::~FileDownloadClient() = default;

QCoro::Task<HttpResponse> FileDownloadClient::head(QUrl url, Headers headers)
{
    // A request keeps its client, and with it the connection pool, alive.
    const auto self = shared_from_this();
    Logger::debug(u"HEAD "_s + urlForLog(url), kFileDownloadClientTag);
    std::unique_ptr<QNetworkReply> reply(m_network->head(networkRequest(url, headers)));
    const auto *watchdog = new RequestWatchdog(reply.get(), m_options.connectTimeout, m_options.sendTimeout,
                                               m_options.receiveTimeout, false);
    co_await qCoro(reply.get()).waitForFinished();
    co_return finish(reply.get(), *watchdog, url);
}

QCoro::Task<HttpResponse> FileDownloadClient::get(QUrl url, Headers headers,
                                                  std::shared_ptr<DownloadCancelToken> cancelToken, BodySink sink)
{
    const auto self = shared_from_this();
    if (cancelToken && cancelToken->isCancelled())
        throw HttpError(HttpError::Kind::cancel, u"The download was cancelled"_s);
    Logger::debug(u"GET "_s + urlForLog(url), kFileDownloadClientTag);
    std::unique_ptr<QNetworkReply> reply(m_network->get(networkRequest(url, headers)));
    reply->setReadBufferSize(kDownloadReadBufferBytes);
    auto *watchdog = new RequestWatchdog(reply.get(), m_options.connectTimeout, m_options.sendTimeout,
                                         m_options.receiveTimeout, false);
    if (cancelToken)
        QObject::connect(cancelToken.get(), &DownloadCancelToken::cancelled, reply.get(), &QNetworkReply::abort);

    std::exception_ptr sinkFailure;
    bool headDelivered = false;
    qint64 delivered = 0;
    QNetworkReply *raw = reply.get();
    // Runs the sink on a successful answer only: a redirect's or an error's
    // body is not the file. Stops at the first failure of the sink.
    const std::function<void()> deliver = [&] {
        if (sinkFailure) return;
        const int status = statusOf(raw);
        if (status < 200 || status >= 300) return;
        try {
            if (!headDelivered) {
                headDelivered = true;
                if (sink.onResponse) sink.onResponse(headOf(raw));
            }
            while (raw->bytesAvailable() > 0) {
                const QByteArray piece = raw->read(raw->bytesAvailable());
                delivered += piece.size();
                if (sink.onData) sink.onData(piece);
            }
        } catch (...) {
            sinkFailure = std::current_exception();
            raw->abort();
        }
    };
    QObject::connect(raw, &QNetworkReply::readyRead, raw, deliver);

    co_await qCoro(raw).waitForFinished();
    if (sinkFailure) std::rethrow_exception(sinkFailure);
    HttpResponse response = finish(raw, *watchdog, url);
    // An answer without a body still opens the file: an empty one.
    deliver();
    if (sinkFailure) std::rethrow_exception(sinkFailure);
    // Qt takes a connection closed before the announced length as the end of
    // the body. It is a broken transfer, to be tried again from where it stopped.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && delivered < announced.toLongLong())
        throw HttpError(HttpError::Kind::connectionError,
                        u"The connection closed after %1 of %2 bytes from %3"_s.arg(delivered)
                            .arg(announced.toLongLong())
                            .arg(urlForLog(url)));
    co_return response;
}
