/*
 * Serves file contents under one path prefix, with HEAD, single byte ranges and scripted faults. A
 * request enters through serve(), which finds the file, numbers the GET and parks it while the
 * file is held; release() sends parked ones on with the number they got on arrival. answer() first
 * tries the faults that replace the whole reply, then settles range, status and headers. stream()
 * writes the body in pieces as the socket drains. Contents come through a read function, so bytes
 * may lie in memory, be computed or come from a disk file.
 */
#include "fake_file_routes.h"

#include "fake_brevant_server.h"
#include "fake_http_connection.h"

#include <QFile>
#include <QPointer>
#include <QTimer>

#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
constexpr char kFilePathPrefix[] = "/im/v1/file/";
// What one write hands the socket, and how much may wait in it unsent.
constexpr qint64 kFakeFileChunkBytes = 256 * 1024;
// Tested before a piece is written, so one more chunk can still land on top: roughly 1.25 MiB may
// wait.
constexpr qint64 kFakeFileHighWaterBytes = 1024 * 1024;
// The largest prime below 64 Ki.
constexpr qint64 kFakeFilePatternPeriod = 65521;

// Both ends are inclusive, as in the header; without `last` the range runs to the end of the file.
struct ByteRange
{
    qint64 first = 0;
    std::optional<qint64> last;
};

// "bytes=N-" or "bytes=N-M"; anything else is no range.
std::optional<ByteRange> rangeOf(const QString &header)
{
    if (!header.startsWith(u"bytes="_s)) return std::nullopt;
    // A suffix range ("bytes=-500") fails on its empty first bound, and a list ("bytes=0-1,5-6")
    // splits into three parts; both therefore get the whole file with status 200.
    const QStringList bounds = header.mid(6).split(u'-');
    if (bounds.size() != 2) return std::nullopt;
    bool ok = false;
    ByteRange range;
    range.first = bounds[0].toLongLong(&ok);
    if (!ok || range.first < 0) return std::nullopt;
    if (!bounds[1].isEmpty()) {
        range.last = bounds[1].toLongLong(&ok);
        if (!ok || *range.last < range.first) return std::nullopt;
    }
    return range;
}
} // namespace

FakeFileRoutes::FakeFileRoutes(FakeBrevantServer &server)
    : QObject(&server)
    , m_server(server)
{
    server.onPrefix(QString::fromLatin1(kFilePathPrefix),
                    [this](FakeHttpConnection *connection, const FakeRequest &request) { serve(connection, request); });
}

FakeFileRoutes::~FakeFileRoutes() = default;

void FakeFileRoutes::addFile(const QString &key, const QByteArray &bytes, const FakeFileFaults &faults)
{
    // Adding under a key in use replaces the whole record, so its GET count, its hold and the GETs
    // waiting in it go too.
    m_files.insert(key, File{.read = [bytes](qint64 offset, qint64 length) { return bytes.mid(offset, length); },
                             .size = bytes.size(),
                             .faults = faults});
}

void FakeFileRoutes::addPatternFile(const QString &key, qint64 size, const FakeFileFaults &faults)
{
    m_files.insert(key, File{.read = &FakeFileRoutes::patternBytes, .size = size, .faults = faults});
}

void FakeFileRoutes::addFileSlice(const QString &key, std::shared_ptr<QFile> file, qint64 offset, qint64 size)
{
    // `from` counts from the start of the slice, and the length is cut at its end: with offset
    // 1000 and size 50, a read of 20 bytes at 40 seeks to 1040 and returns 10. Each read seeks
    // first because replies running side by side share one file position.
    const auto read = [file = std::move(file), offset, size](qint64 from, qint64 length) {
        length = qMin(length, size - from);
        if (length <= 0 || !file->seek(offset + from)) return QByteArray();
        return file->read(length);
    };
    m_files.insert(key, File{.read = read, .size = size});
}

QByteArray FakeFileRoutes::fileBytes(const QString &key) const
{
    const auto found = m_files.constFind(key);
    return found == m_files.cend() ? QByteArray() : found->read(0, found->size);
}

int FakeFileRoutes::getCount(const QString &key) const
{
    const auto found = m_files.constFind(key);
    return found == m_files.cend() ? 0 : found->gets;
}

void FakeFileRoutes::hold(const QString &key)
{
    const auto found = m_files.find(key);
    // Only later GETs wait; HEAD requests and replies already streaming go on. A key without a
    // file is ignored.
    if (found != m_files.end()) found->held = true;
}

void FakeFileRoutes::release(const QString &key)
{
    const auto found = m_files.find(key);
    if (found == m_files.end()) return;
    found->held = false;
    // The list is taken out before any answer runs, so a GET parked by a new hold in the meantime
    // is not mixed into this round.
    const auto waiting = std::exchange(found->waiting, {});
    for (const auto &[connection, request, get] : waiting) {
        // The file may go while earlier answers run; look it up each time.
        const auto file = m_files.find(key);
        if (connection && file != m_files.end()) answer(connection, request, *file, get);
    }
}

QUrl FakeFileRoutes::url(const QString &key) const
{
    return m_server.url(QString::fromLatin1(kFilePathPrefix) + key);
}

QByteArray FakeFileRoutes::patternBytes(qint64 offset, qint64 length)
{
    // One period of the pattern, made once: a prime length, so that bytes
    // shifted by any amount short of a whole period differ.
    static const QByteArray kPeriod = [] {
        QByteArray period(kFakeFilePatternPeriod, Qt::Uninitialized);
        char *bytes = period.data();
        // Each byte depends on its index alone, so the same range always reads the same; the cast
        // keeps the low eight bits.
        for (qint64 i = 0; i < kFakeFilePatternPeriod; ++i)
            bytes[i] = char((quint64(i) * 2654435761u) >> 13 ^ quint64(i) >> 8);
        return period;
    }();
    QByteArray result(length, Qt::Uninitialized);
    char *out = result.data();
    qint64 written = 0;
    while (written < length) {
        // Copies up to the end of the period, then wraps: offset 65520 with length 3 takes one
        // byte at index 65520 and two from index 0.
        const qint64 at = (offset + written) % kFakeFilePatternPeriod;
        const qint64 count = qMin(length - written, kFakeFilePatternPeriod - at);
        std::memcpy(out + written, kPeriod.constData() + at, size_t(count));
        written += count;
    }
    return result;
}

void FakeFileRoutes::serve(FakeHttpConnection *connection, const FakeRequest &request)
{
    const QString key = request.path.mid(int(qstrlen(kFilePathPrefix)));
    const auto found = m_files.find(key);
    if (found == m_files.end() || (request.method != u"GET"_s && request.method != u"HEAD"_s)) {
        connection->reply(404, {{"Content-Type", "text/plain"}}, "no such file");
        return;
    }
    File &file = *found;
    const bool isGet = request.method == u"GET"_s;
    int get = 0;
    // Counted before the hold, so getCount() includes waiting GETs and the faults go by order of
    // arrival. HEAD requests keep number 0.
    if (isGet) get = ++file.gets;
    if (isGet && file.held) {
        file.waiting.append({QPointer(connection), request, get});
        return;
    }
    answer(connection, request, file, get);
}

void FakeFileRoutes::answer(FakeHttpConnection *connection, const FakeRequest &request, File &file, int get)
{
    const bool isGet = request.method == u"GET"_s;
    const FakeFileFaults &faults = file.faults;

    // With failFirst 2, GETs 1 and 2 fail and the third is served. Failed ones use up numbers that
    // dropTimes counts as well.
    if (isGet && get <= faults.failFirst) {
        connection->reply(500, {{"Content-Type", "text/plain"}}, "scripted failure");
        return;
    }
    if (!isGet && faults.failHead) {
        connection->reply(500, {}, {});
        return;
    }
    if (isGet && faults.emptyBody) {
        connection->reply(200, {{"Content-Type", "application/octet-stream"}}, {});
        return;
    }

    const QByteArray completeLength = QByteArray::number(file.size);
    std::optional<ByteRange> range = rangeOf(request.header("Range"));
    // HEAD still honours the range, so it can answer 206 where the GET answers 200 with
    // everything.
    if (isGet && faults.ignoreRange) range.reset();
    qint64 from = 0;
    qint64 to = file.size; // one past the last byte
    FakeHttpConnection::Headers headers{{"Content-Type", "application/octet-stream"}, {"Accept-Ranges", "bytes"}};
    int status = 200;
    if (range) {
        // For 100 bytes, "bytes=99-" yields one byte and "bytes=100-" is refused; an empty file
        // refuses every range.
        if (range->first >= file.size) {
            connection->reply(416, {{"Content-Range", "bytes */" + completeLength}}, {});
            return;
        }
        // Of 100 bytes, "bytes=40-59" gives from 40, to 60 and "bytes 40-59/100". With
        // wrongRangeStart only the start moves: "bytes 0-59/100" and 60 bytes of body, so header
        // and body still agree.
        from = isGet && faults.wrongRangeStart ? 0 : range->first;
        to = range->last ? qMin(*range->last + 1, file.size) : file.size;
        status = 206;
        headers.append({"Content-Range",
                        "bytes " + QByteArray::number(from) + '-' + QByteArray::number(to - 1) + '/' + completeLength});
    }
    const std::optional<qint64> length =
        faults.noContentLength && isGet ? std::nullopt : std::optional<qint64>(to - from);
    connection->beginReply(status, headers, length);
    if (!isGet) {
        connection->endReply();
        return;
    }
    std::optional<qint64> dropAt;
    // Counted from the start of this reply, not of the file: a range from 1000 with dropAfterBytes
    // 500 breaks off at 1500. GETs numbered above dropTimes run through.
    if (faults.dropAfterBytes && get <= faults.dropTimes) dropAt = from + *faults.dropAfterBytes;
    stream(connection, file, from, to, dropAt);
}

void FakeFileRoutes::stream(FakeHttpConnection *connection, const File &file, qint64 from, qint64 to,
                            std::optional<qint64> dropAt)
{
    m_peakRunning = qMax(m_peakRunning, ++m_running);
    struct Progress
    {
        qint64 next;
        bool done = false;
    };
    auto progress = std::make_shared<Progress>(Progress{from});
    QPointer<FakeHttpConnection> guard(connection);
    // Copies, because the file's record may be replaced or removed while this reply is still
    // running.
    const auto read = file.read;
    const FakeFileFaults faults = file.faults;
    QPointer<FakeFileRoutes> self(this);
    // Everything of this reply hangs on the timer: a kept-alive connection
    // serves many replies, and must not carry each one's slots to its end.
    auto *timer = new QTimer(connection);
    const auto finish = [self, progress, timer] {
        // Completion, a drop, `closed` and `destroyed` can each lead here, some of them for the
        // same reply; the flag lets only the first lower m_running.
        if (std::exchange(progress->done, true)) return;
        timer->deleteLater();
        if (self) --self->m_running;
    };
    const auto pump = [guard, progress, read, to, dropAt, faults, finish, timer] {
        if (!guard || progress->done) return;
        const bool trickle = faults.trickleBytes > 0;
        while (progress->next < to && guard->unsentBytes() < kFakeFileHighWaterBytes) {
            qint64 end = qMin(to, progress->next + (trickle ? faults.trickleBytes : kFakeFileChunkBytes));
            // Cuts the piece so that nothing past the drop point is sent. With dropAfterBytes 0 no
            // body is written and the connection hangs up right after the headers.
            if (dropAt) end = qMin(end, *dropAt);
            if (end > progress->next) {
                guard->writeBody(read(progress->next, end - progress->next));
                progress->next = end;
            }
            // Checked before the normal end, so a drop point exactly at `to` still hangs up
            // instead of ending the reply; one beyond `to` is never reached.
            if (dropAt && progress->next >= *dropAt) {
                guard->hangUp();
                finish();
                return;
            }
            // One piece for each timer tick, however much room the socket has.
            if (trickle) break;
        }
        // Also reached without a single write when the body is empty, so such a reply is ended
        // too.
        if (progress->next >= to) {
            guard->endReply();
            finish();
            timer->stop();
        }
    };
    connect(connection, &FakeHttpConnection::closed, timer, finish);
    connect(connection, &QObject::destroyed, timer, finish);
    if (faults.trickleBytes > 0) {
        connect(timer, &QTimer::timeout, timer, pump);
        // The first piece goes out only after one interval.
        timer->start(faults.trickleInterval);
    } else {
        // More as the socket takes what it has.
        connect(connection, &FakeHttpConnection::bodyWritten, timer, pump);
        // The first call starts the flow, as there is no written body yet to bring a bodyWritten.
        pump();
    }
}
