#include "core/api/http_client.h"

#include "core/api/http_error.h"
#include "core/api/request_watchdog.h"
#include "core/utils/json_text.h"

#include <QCoroNetworkReply>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {
bool isAbsolute(const QString &path)
{
    return path.startsWith("http://"_L1, Qt::CaseInsensitive) || path.startsWith("https://"_L1, Qt::CaseInsensitive);
}

QJsonValue decodeBody(const QByteArray &body)
{
    if (body.isEmpty()) return QJsonValue::Undefined;
    if (auto json = JsonText::parse(body)) return *json;
    return QString::fromUtf8(body);
}

HttpError::Kind kindOf(QNetworkReply::NetworkError error, RequestWatchdog::Expired expired)
{
    switch (expired) {
    case RequestWatchdog::Expired::connect:
        return HttpError::Kind::connectionTimeout;
    case RequestWatchdog::Expired::send:
        return HttpError::Kind::sendTimeout;
    case RequestWatchdog::Expired::receive:
        return HttpError::Kind::receiveTimeout;
    case RequestWatchdog::Expired::none:
        break;
    }
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return HttpError::Kind::connectionError;
    case QNetworkReply::SslHandshakeFailedError:
        return HttpError::Kind::badCertificate;
    case QNetworkReply::OperationCanceledError:
        return HttpError::Kind::cancel;
    default:
        return HttpError::Kind::unknown;
    }
}
} // namespace

std::shared_ptr<HttpClient> HttpClient::create(HttpClientOptions options, HttpClientHooks hooks)
{
    return std::shared_ptr<HttpClient>(new HttpClient(std::move(options), std::move(hooks)));
}

HttpClient::HttpClient(HttpClientOptions options, HttpClientHooks hooks)
    : m_options(std::move(options))
    , m_hooks(std::move(hooks))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    m_network->setAutoDeleteReplies(false);
}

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
        QUrlQuery query(url);
        for (const auto &[key, value] : request.query.queryItems(QUrl::FullyDecoded))
            query.addQueryItem(key, value);
        url.setQuery(query);
    }
    return url;
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    // The request keeps its client, and with it the connection pool, alive.
    const auto self = shared_from_this();
    request.url = resolve(request);
    if (m_hooks.onRequest) m_hooks.onRequest(request);

    std::optional<HttpError> failure;
    try {
        HttpResponse response = co_await transfer(request);
        if (m_hooks.onResponse) m_hooks.onResponse(request, response);
        co_return response;
    } catch (const HttpError &error) {
        failure = error;
    }
    if (m_hooks.onError) {
        if (auto recovered = co_await m_hooks.onError(request, *failure)) co_return std::move(*recovered);
    }
    throw *failure;
}

QCoro::Task<HttpResponse> HttpClient::transfer(HttpRequest request)
{
    const auto self = shared_from_this();
    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    QByteArray payload;
    QHttpMultiPart *multipart = nullptr;
    bool hasBody = false;
    if (request.preparedBody) {
        payload = *request.preparedBody;
        hasBody = true;
    } else if (const auto *json = std::get_if<QJsonValue>(&request.body)) {
        payload = JsonText::compact(*json);
        hasBody = true;
    } else if (const auto *form = std::get_if<MultipartForm>(&request.body)) {
        QString error;
        multipart = form->build(&error);
        if (!multipart) throw HttpError(HttpError::Kind::unknown, error);
        hasBody = true;
    }
    if (hasBody && !multipart && networkRequest.header(QNetworkRequest::ContentTypeHeader).isNull())
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json; charset=utf-8"_s);

    std::unique_ptr<QNetworkReply> reply;
    if (multipart) {
        reply.reset(m_network->sendCustomRequest(networkRequest, request.method, multipart));
        multipart->setParent(reply.get());
    } else if (hasBody) {
        reply.reset(m_network->sendCustomRequest(networkRequest, request.method, payload));
    } else {
        reply.reset(m_network->sendCustomRequest(networkRequest, request.method));
    }

    auto *watchdog = new RequestWatchdog(reply.get(), m_options.connectTimeout,
                                         request.sendTimeout ? request.sendTimeout : m_options.sendTimeout,
                                         request.receiveTimeout.value_or(m_options.receiveTimeout), hasBody);
    if (request.onSendProgress)
        QObject::connect(reply.get(), &QNetworkReply::uploadProgress, reply.get(), request.onSendProgress);

    std::unique_ptr<QSaveFile> file;
    QString fileError;
    if (!request.savePath.isEmpty()) {
        file = std::make_unique<QSaveFile>(request.savePath);
        if (!file->open(QIODevice::WriteOnly)) {
            reply->abort();
            throw HttpError(HttpError::Kind::unknown,
                            u"Cannot write %1: %2"_s.arg(request.savePath, file->errorString()));
        }
        QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&file, &fileError, raw = reply.get()] {
            if (!fileError.isEmpty()) return;
            if (file->write(raw->readAll()) < 0) {
                fileError = file->errorString();
                raw->abort();
            }
        });
    }

    co_await qCoro(reply.get()).waitForFinished();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    HttpResponse response;
    response.url = reply->url();
    response.statusCode = status.isValid() ? status.toInt() : 0;
    response.headers = reply->rawHeaderPairs();

    if (file) {
        if (!fileError.isEmpty()) {
            file->cancelWriting();
            throw HttpError(HttpError::Kind::unknown, u"Cannot write %1: %2"_s.arg(request.savePath, fileError));
        }
        file->write(reply->readAll());
    } else {
        response.data = decodeBody(reply->readAll());
    }

    const bool answered = status.isValid();
    const bool success =
        reply->error() == QNetworkReply::NoError && response.statusCode >= 200 && response.statusCode < 300;
    if (!success) {
        if (file) file->cancelWriting();
        if (answered && watchdog->expired() == RequestWatchdog::Expired::none &&
            reply->error() != QNetworkReply::OperationCanceledError) {
            throw HttpError(HttpError::Kind::badResponse,
                            u"HTTP %1 from %2"_s.arg(response.statusCode)
                                .arg(response.url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)),
                            std::move(response));
        }
        throw HttpError(kindOf(reply->error(), watchdog->expired()), reply->errorString());
    }
    if (file && !file->commit())
        throw HttpError(HttpError::Kind::unknown, u"Cannot write %1: %2"_s.arg(request.savePath, file->errorString()));
    co_return response;
}
