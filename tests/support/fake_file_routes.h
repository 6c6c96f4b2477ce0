#pragma once

#include "fake_request.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

class FakeBrevantServer;
class FakeHttpConnection;
class QFile;

// What a served file does wrong, each counted per file.
struct FakeFileFaults
{
    // A ranged GET is answered 200 with the whole file.
    bool ignoreRange = false;
    // A ranged GET is answered 206 from byte 0, whatever it asked for.
    bool wrongRangeStart = false;
    // HEAD requests are answered 500.
    bool failHead = false;
    // A GET is answered 200 with no body at all.
    bool emptyBody = false;
    // The first `dropTimes` GETs lose their connection after this many body
    // bytes (the bytes before it all arrive).
    std::optional<qint64> dropAfterBytes;
    int dropTimes = 1;
    // No Content-Length: the body ends where the connection closes.
    bool noContentLength = false;
    // The first this many GETs are answered 500.
    int failFirst = 0;
    // A slow server: this many bytes per interval.
    qint64 trickleBytes = 0;
    std::chrono::milliseconds trickleInterval{0};
};

// Files of the fake server under "/im/v1/file/": GET and HEAD, byte ranges
// ("bytes=N-", "bytes=N-M"; 206 with Content-Range, 416 past the end), bodies
// streamed in pieces as the socket takes them, and the faults above. It keeps
// count of the downloads running at once.
class FakeFileRoutes : public QObject
{
    Q_OBJECT
public:
    explicit FakeFileRoutes(FakeBrevantServer &server);
    ~FakeFileRoutes() override;

    // Serves `bytes` under `key` ("image/2024/a.png").
    void addFile(const QString &key, const QByteArray &bytes, const FakeFileFaults &faults = {});
    // Serves `size` bytes of patternBytes() without holding them in memory.
    void addPatternFile(const QString &key, qint64 size, const FakeFileFaults &faults = {});
    // Serves `size` bytes of the open `file` from `offset` on, read as they are sent.
    void addFileSlice(const QString &key, std::shared_ptr<QFile> file, qint64 offset, qint64 size);
    // The whole content served under `key`; empty when there is none.
    QByteArray fileBytes(const QString &key) const;
    bool hasFile(const QString &key) const { return m_files.contains(key); }
    // "http://127.0.0.1:<port>/im/v1/file/<key>"
    QUrl url(const QString &key) const;

    // GETs of `key` received so far, held ones included.
    int getCount(const QString &key) const;
    // GETs of `key` wait unanswered from now on, until release(key) answers
    // them in the order they came (connections closed meanwhile are skipped).
    void hold(const QString &key);
    void release(const QString &key);

    int runningDownloads() const { return m_running; }
    int peakRunningDownloads() const { return m_peakRunning; }

    // The content of a pattern file: no run of it repeats at a nearby offset,
    // so bytes appended at the wrong place show.
    static QByteArray patternBytes(qint64 offset, qint64 length);

private:
    struct File
    {
        std::function<QByteArray(qint64 offset, qint64 length)> read;
        qint64 size = 0;
        FakeFileFaults faults;
        int gets = 0;
        bool held = false;
        // GETs waiting for release(): the connection, the request and its number.
        QList<std::tuple<QPointer<FakeHttpConnection>, FakeRequest, int>> waiting;
    };

    void serve(FakeHttpConnection *connection, const FakeRequest &request);
    void answer(FakeHttpConnection *connection, const FakeRequest &request, File &file, int get);
    void stream(FakeHttpConnection *connection, const File &file, qint64 from, qint64 to, std::optional<qint64> dropAt);

    FakeBrevantServer &m_server;
    QHash<QString, File> m_files;
    int m_running = 0;
    int m_peakRunning = 0;
};
