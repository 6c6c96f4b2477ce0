#pragma once

#include "core/api/http_response.h"

#include <QByteArrayView>
#include <QCoroTask>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class DownloadCancelToken;
class QNetworkAccessManager;

struct FileDownloadOptions
{
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::milliseconds receiveTimeout{0};
    std::chrono::milliseconds sendTimeout{0};
};

// The HTTP client of file downloads. It is deliberately plain: requests go to
// absolute URLs exactly as given, with no credentials, no sealing and no base
// address, and bodies are handed over in pieces as they arrive rather than
// read whole, so a file of any size passes through a small buffer.
//
// Failures are HttpError of the REST client's kinds: an answer outside 200
// to 299 is badResponse carrying the status and headers, a cancelled token is
// cancel, and the connect, send and receive timeouts come from a watchdog.
// Redirects are followed by Qt (never from HTTPS to HTTP): with no
// credentials on board nothing can leak along the way.
class FileDownloadClient : public std::enable_shared_from_this<FileDownloadClient>
{
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    // Receives a successful answer: first its status and headers, then its
    // body piece by piece. An exception thrown from either aborts the request
    // and is rethrown from get().
    struct BodySink
    {
        std::function<void(const HttpResponse &head)> onResponse;
        std::function<void(QByteArrayView piece)> onData;
    };

    static std::shared_ptr<FileDownloadClient> create(FileDownloadOptions options);
    ~FileDownloadClient();

    // Throws HttpError.
    QCoro::Task<HttpResponse> head(QUrl url, Headers headers);
    // Throws HttpError, or what the sink threw. The answer has no body: it went to the sink.
    QCoro::Task<HttpResponse> get(QUrl url, Headers headers, std::shared_ptr<DownloadCancelToken> cancelToken,
                                  BodySink sink);

    const FileDownloadOptions &options() const { return m_options; }

private:
    explicit FileDownloadClient(FileDownloadOptions options);

    FileDownloadOptions m_options;
    std::unique_ptr<QNetworkAccessManager> m_network;
};
