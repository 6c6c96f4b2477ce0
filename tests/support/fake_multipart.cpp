/*
 * Parses a multipart/form-data body as a stream. BodyWindow buffers what has been read from the
 * device and tracks how far the parser has moved through the body. FakeMultipart::read checks the
 * opening boundary, then for each part runs readPartHead and readPartContent over that one window,
 * so each step starts exactly where the previous one stopped. The content step also takes the
 * delimiter behind it, and the two bytes after that decide whether another part follows or the
 * body is over.
 */
#include "fake_multipart.h"

#include <QCryptographicHash>
#include <QIODevice>

using namespace Qt::StringLiterals;

namespace {
constexpr qint64 kMultipartPieceBytes = 256 * 1024;
constexpr qint64 kMaxPartHeadBytes = 16 * 1024;

// The parameters of a header value such as `form-data; name="a"; filename="b;c"`.
QList<std::pair<QByteArray, QByteArray>> headerParameters(const QByteArray &value)
{
    QList<std::pair<QByteArray, QByteArray>> parameters;
    QList<QByteArray> pieces;
    QByteArray current;
    bool quoted = false;
    for (const char c : value) {
        // The quotes stay in the piece and only switch splitting off: `form-data; name="a";
        // filename="b;c"` gives three pieces, the last with its inner semicolon intact.
        if (c == '"') quoted = !quoted;
        if (c == ';' && !quoted) {
            pieces.append(current);
            current.clear();
            continue;
        }
        current += c;
    }
    pieces.append(current);
    for (const QByteArray &piece : pieces) {
        const qsizetype equals = piece.indexOf('=');
        // Drops pieces that are no parameter, such as the leading `form-data`.
        if (equals < 0) continue;
        QByteArray parameter = piece.mid(equals + 1).trimmed();
        // The size check matters because a lone quote both starts and ends with one.
        if (parameter.size() >= 2 && parameter.startsWith('"') && parameter.endsWith('"'))
            parameter = parameter.mid(1, parameter.size() - 2);
        parameters.append({piece.left(equals).trimmed().toLower(), parameter});
    }
    return parameters;
}

// A window onto the body: what has been read and not yet taken.
class BodyWindow
{
public:
    explicit BodyWindow(QIODevice &body)
        : m_body(body)
    {
    }

    const QByteArray &bytes() const { return m_bytes; }
    qint64 position() const { return m_position; }
    // Reads one more piece; false at the end of the body.
    bool more()
    {
        // An empty read counts as the end of the body, whether the device is exhausted or failed.
        const QByteArray piece = m_body.read(kMultipartPieceBytes);
        if (piece.isEmpty()) return false;
        m_bytes += piece;
        return true;
    }
    // Makes at least `count` bytes available; false when the body ends first.
    bool need(qint64 count)
    {
        while (m_bytes.size() < count)
            if (!more()) return false;
        return true;
    }
    // `count` must not exceed what bytes() holds, or m_position would no longer be the body offset
    // of the first buffered byte. Views into bytes() do not survive this call.
    void take(qint64 count)
    {
        m_bytes.remove(0, count);
        m_position += count;
    }

private:
    QIODevice &m_body;
    QByteArray m_bytes;
    qint64 m_position = 0;
};

bool readPartHead(BodyWindow &window, FakeMultipartPart &part, QString *error)
{
    qsizetype end = -1;
    while ((end = window.bytes().indexOf("\r\n\r\n")) < 0) {
        // The limit stops further reading once more than 16384 bytes are buffered without a blank
        // line.
        if (window.bytes().size() > kMaxPartHeadBytes || !window.more()) {
            *error = u"a part's head does not end"_s;
            return false;
        }
    }
    for (const QByteArray &line : window.bytes().left(end).split('\n')) {
        const QByteArray trimmed = line.trimmed();
        const qsizetype colon = trimmed.indexOf(':');
        // Refuses an empty name as well as a missing colon.
        if (colon <= 0) {
            *error = u"a part's head holds a line that is no header"_s;
            return false;
        }
        const QByteArray name = trimmed.left(colon).trimmed();
        const QByteArray value = trimmed.mid(colon + 1).trimmed();
        part.headers.append({name, value});
        if (name.compare("Content-Type", Qt::CaseInsensitive) == 0) part.contentType = QString::fromUtf8(value);
        if (name.compare("Content-Disposition", Qt::CaseInsensitive) != 0) continue;
        for (const auto &[key, parameter] : headerParameters(value)) {
            if (key == "name") part.name = QString::fromUtf8(parameter);
            if (key == "filename") {
                part.isFile = true;
                part.fileName = QString::fromUtf8(parameter);
            }
        }
    }
    window.take(end + 4);
    return true;
}

// The content up to the next delimiter, which is taken as well.
bool readPartContent(BodyWindow &window, const QByteArray &delimiter, FakeMultipartPart &part, QString *error)
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    part.offset = window.position();
    const auto consume = [&](qint64 count) {
        // A view into the window, so it has to be hashed and copied before take() below removes
        // those bytes.
        const QByteArrayView content(window.bytes().constData(), count);
        md5.addData(content);
        // part.size never shrinks, so once a chunk is skipped here no later one is appended and
        // `value` never gets a gap.
        if (part.size + count <= FakeMultipartPart::kValueBytes) part.value += content;
        part.size += count;
        window.take(count);
    };
    for (;;) {
        const qsizetype at = window.bytes().indexOf(delimiter);
        if (at >= 0) {
            consume(at);
            // The line break before the boundary belongs to the delimiter, so it is in neither the
            // size nor the hash. With `at` 0 the part is empty.
            window.take(delimiter.size());
            break;
        }
        // Keep what could be the start of a delimiter cut by the piece's end.
        const qint64 safe = window.bytes().size() - (delimiter.size() - 1);
        // With a 5-byte delimiter and 100 bytes buffered, 96 are consumed and 4 stay for the next
        // search. With fewer than 5 buffered nothing is consumed yet.
        if (safe > 0) consume(safe);
        if (!window.more()) {
            *error = u"a part does not end"_s;
            return false;
        }
    }
    // Drops a beginning gathered before the part outgrew the limit.
    if (part.size > FakeMultipartPart::kValueBytes) part.value.clear();
    part.md5 = QString::fromLatin1(md5.result().toHex());
    return true;
}
} // namespace

QByteArray FakeMultipart::boundaryOf(const QString &contentType)
{
    if (!contentType.trimmed().startsWith(u"multipart/form-data"_s, Qt::CaseInsensitive)) return {};
    // Parameter names arrive in lower case, while the boundary keeps its own case because it is
    // matched byte for byte.
    for (const auto &[key, value] : headerParameters(contentType.toUtf8()))
        if (key == "boundary") return value;
    return {};
}

// `error` must not be null, since each failure writes through it.
std::optional<QList<FakeMultipartPart>> FakeMultipart::read(QIODevice &body, const QByteArray &boundary, QString *error)
{
    BodyWindow window(body);
    const QByteArray opening = "--" + boundary;
    if (boundary.isEmpty() || !window.need(opening.size()) || !window.bytes().startsWith(opening)) {
        *error = u"the body does not open with its boundary"_s;
        return std::nullopt;
    }
    window.take(opening.size());
    // Only the first boundary stands without a line break before it.
    const QByteArray delimiter = "\r\n--" + boundary;
    QList<FakeMultipartPart> parts;
    for (;;) {
        if (!window.need(2)) {
            *error = u"the body ends after a boundary"_s;
            return std::nullopt;
        }
        // Whatever follows the closing "--" is left unread, and a body that closes at once gives
        // an empty list.
        if (window.bytes().startsWith("--")) return parts;
        if (!window.bytes().startsWith("\r\n")) {
            *error = u"a boundary is followed by neither a part nor the end"_s;
            return std::nullopt;
        }
        window.take(2);
        FakeMultipartPart part;
        if (!readPartHead(window, part, error) || !readPartContent(window, delimiter, part, error)) return std::nullopt;
        parts.append(std::move(part));
    }
}
