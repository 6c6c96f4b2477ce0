#include "core/models/message_page_reader.h"

#include "core/models/message_content.h"

#include <QJsonDocument>
#include <QVarLengthArray>

#include <array>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {
// Thrown inside the reader when the text holds something it leaves to the
// generic reader; never leaves this file.
struct MessagePageNotTaken
{
};

[[noreturn]] void leaveToGenericReader()
{
    throw MessagePageNotTaken{};
}

// Far inside the generic reader's own nesting limit, so that anything it
// would refuse for depth is left to it.
constexpr int kMessagePageMaxDepth = 200;
// Numbers of other keys are passed over only when they are plainly in
// range; a longer one could overflow or round in ways the generic reader
// reports, and is left to it.
constexpr int kMessagePageMaxNumberDigits = 15;
// readCount: up to nine digits always fit an int.
constexpr int kMessagePageMaxCountDigits = 9;

enum class MessageField : quint8 {
    objectId,
    createdAt,
    userId,
    nickname,
    conversationId,
    content,
    status,
    replyToMessageId,
    atUserIds,
    isRevoked,
    originalContent,
    readCount,
    unknown,
};

struct MessageFieldName
{
    QLatin1StringView name;
    MessageField field;
};

constexpr std::array kMessageFieldNames{
    MessageFieldName{"objectId"_L1, MessageField::objectId},
    MessageFieldName{"createdAt"_L1, MessageField::createdAt},
    MessageFieldName{"userId"_L1, MessageField::userId},
    MessageFieldName{"nickname"_L1, MessageField::nickname},
    MessageFieldName{"conversationId"_L1, MessageField::conversationId},
    MessageFieldName{"content"_L1, MessageField::content},
    MessageFieldName{"status"_L1, MessageField::status},
    MessageFieldName{"replyToMessageId"_L1, MessageField::replyToMessageId},
    MessageFieldName{"atUserIds"_L1, MessageField::atUserIds},
    MessageFieldName{"isRevoked"_L1, MessageField::isRevoked},
    MessageFieldName{"originalContent"_L1, MessageField::originalContent},
    MessageFieldName{"readCount"_L1, MessageField::readCount},
};

// A string's bytes between its quotes, as they stand in the text.
struct RawJsonString
{
    QByteArrayView bytes;
    bool escaped = false;
    bool ascii = true;
};

// Well-formed UTF-8 of scalar values that are not noncharacters. The generic
// reader refuses overlong forms, surrogates and values past U+10FFFF; the
// noncharacters are left to it as well rather than guessed at.
bool isPlainUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        const uchar lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int trailing = 0;
        char32_t code = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            trailing = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trailing = 2;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trailing = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (end - p <= trailing) return false;
        for (int i = 1; i <= trailing; ++i) {
            const uchar next = p[i];
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        if ((trailing == 2 && code < 0x800) || (trailing == 3 && (code < 0x10000 || code > 0x10FFFF))) return false;
        if (code >= 0xD800 && code <= 0xDFFF) return false;
        if ((code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE) return false;
        p += trailing + 1;
    }
    return true;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A pull reader over the page's bytes; every step either moves past what
// it accepts or leaves the whole text to the generic reader.
class MessagePageCursor
{
public:
    explicit MessagePageCursor(QByteArrayView text)
        : m_p(text.data())
        , m_end(text.data() + text.size())
    {
    }

    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    char peek()
    {
        skipSpace();
        if (m_p == m_end) leaveToGenericReader();
        return *m_p;
    }
    bool takeIf(char c)
    {
        if (peek() != c) return false;
        ++m_p;
        return true;
    }
    void expect(char c)
    {
        if (!takeIf(c)) leaveToGenericReader();
    }
    void expectEnd()
    {
        skipSpace();
        if (m_p != m_end) leaveToGenericReader();
    }

    QList<MessageModel> messageList()
    {
        expect('[');
        QList<MessageModel> messages;
        if (takeIf(']')) return messages;
        const char *first = m_p;
        messages.append(readMessage());
        // Messages of a page are much alike: the first one's length tells
        // about how many there are, and spares the list's regrowth.
        if (const qsizetype firstLength = m_p - first; firstLength > 0)
            messages.reserve(1 + (m_end - m_p) / firstLength);
        while (takeIf(','))
            messages.append(readMessage());
        expect(']');
        return messages;
    }

    QList<MessageModel> page(QStringView listKey)
    {
        expect('{');
        QList<MessageModel> messages;
        if (takeIf('}')) return messages;
        bool listSeen = false;
        do {
            const RawJsonString key = keyString();
            expect(':');
            if (!sameKey(key, listKey)) {
                skipValue(1);
                continue;
            }
            if (listSeen) leaveToGenericReader(); // which of the two counts is the generic reader's call
            listSeen = true;
            if (!takeNull()) messages = messageList();
        } while (takeIf(','));
        expect('}');
        return messages;
    }

private:
    MessageModel readMessage()
    {
        if (peek() != '{') leaveToGenericReader();
        ++m_p;
        MessageModel message;
        quint32 seen = 0;
        if (!takeIf('}')) {
            do {
                const MessageField field = fieldOf(keyString());
                expect(':');
                if (field != MessageField::unknown) {
                    const quint32 bit = 1u << quint32(field);
                    if (seen & bit) leaveToGenericReader();
                    seen |= bit;
                }
                readField(message, field);
            } while (takeIf(','));
            expect('}');
        }
        constexpr quint32 kRequired = (1u << quint32(MessageField::objectId)) |
                                      (1u << quint32(MessageField::createdAt)) | (1u << quint32(MessageField::userId)) |
                                      (1u << quint32(MessageField::content));
        if ((seen & kRequired) != kRequired) leaveToGenericReader();
        return message;
    }

    void readField(MessageModel &message, MessageField field)
    {
        switch (field) {
        case MessageField::objectId:
            message.objectId = requiredString();
            return;
        case MessageField::createdAt:
            message.createdAt = date();
            return;
        case MessageField::userId:
            message.userId = m_senders.text(rawString());
            return;
        case MessageField::nickname:
            if (!takeNull()) message.nickname = m_names.text(rawString());
            return;
        case MessageField::conversationId:
            if (!takeNull()) message.conversationId = m_conversations.text(rawString());
            return;
        case MessageField::content:
            // A peer's content never names files on this machine.
            message.content = MessageContent::withoutLocalKeys(contentObject());
            return;
        case MessageField::status:
            if (!takeNull()) message.status = m_statuses.text(rawString());
            return;
        case MessageField::replyToMessageId:
            message.replyToMessageId = optionalString();
            return;
        case MessageField::atUserIds:
            message.atUserIds = optionalStringList();
            return;
        case MessageField::isRevoked:
            message.isRevoked = boolOrFalse();
            return;
        case MessageField::originalContent:
            message.originalContent = optionalString();
            return;
        case MessageField::readCount:
            message.readCount = countOrZero();
            return;
        case MessageField::unknown:
            skipValue(2);
            return;
        }
    }

    static MessageField fieldOf(const RawJsonString &key)
    {
        if (key.escaped) leaveToGenericReader(); // an escaped key could spell a field's name
        for (const MessageFieldName &known : kMessageFieldNames) {
            if (known.name.size() == key.bytes.size() && known.name.front() == key.bytes.front() &&
                std::memcmp(known.name.data(), key.bytes.data(), size_t(key.bytes.size())) == 0)
                return known.field;
        }
        return MessageField::unknown;
    }

    static bool sameKey(const RawJsonString &key, QStringView name)
    {
        if (key.escaped) leaveToGenericReader();
        if (!key.ascii || key.bytes.size() != name.size()) return false;
        for (qsizetype i = 0; i < name.size(); ++i) {
            if (name[i].unicode() != char16_t(uchar(key.bytes[i]))) return false;
        }
        return true;
    }

    bool takeNull()
    {
        if (peek() != 'n') return false;
        literal("null"_L1);
        return true;
    }

    void literal(QLatin1StringView word)
    {
        if (m_end - m_p < word.size() || std::memcmp(m_p, word.data(), size_t(word.size())) != 0)
            leaveToGenericReader();
        m_p += word.size();
    }

    // The bytes of the string that starts here, checked: escapes well
    // formed, no control characters, plain UTF-8.
    RawJsonString rawString()
    {
        if (peek() != '"') leaveToGenericReader();
        ++m_p;
        RawJsonString raw;
        const char *start = m_p;
        for (;; ++m_p) {
            if (m_p == m_end) leaveToGenericReader();
            const uchar c = uchar(*m_p);
            if (c == '"') break;
            if (c < 0x20) leaveToGenericReader();
            if (c >= 0x80) raw.ascii = false;
            if (c == '\\') {
                raw.escaped = true;
                if (++m_p == m_end) leaveToGenericReader();
            }
        }
        raw.bytes = QByteArrayView(start, m_p - start);
        ++m_p;
        if (!raw.ascii && !isPlainUtf8(raw.bytes)) leaveToGenericReader();
        return raw;
    }

    RawJsonString keyString() { return rawString(); }

    // The text of a checked string; with `out` null, only checks its escapes.
    static void decode(const RawJsonString &raw, QString *out)
    {
        if (!raw.escaped) {
            if (out) *out = raw.ascii ? QString::fromLatin1(raw.bytes) : QString::fromUtf8(raw.bytes);
            return;
        }
        if (out) out->reserve(raw.bytes.size());
        const char *p = raw.bytes.data();
        const char *end = p + raw.bytes.size();
        while (p < end) {
            const char *plain = p;
            while (p < end && *p != '\\')
                ++p;
            if (out && p > plain) out->append(QString::fromUtf8(plain, p - plain));
            if (p == end) break;
            ++p; // the backslash; rawString saw a byte after it
            const char sign = *p++;
            char16_t unit = 0;
            switch (sign) {
            case '"':
                unit = u'"';
                break;
            case '\\':
                unit = u'\\';
                break;
            case '/':
                unit = u'/';
                break;
            case 'b':
                unit = u'\b';
                break;
            case 'f':
                unit = u'\f';
                break;
            case 'n':
                unit = u'\n';
                break;
            case 'r':
                unit = u'\r';
                break;
            case 't':
                unit = u'\t';
                break;
            case 'u': {
                const char16_t high = hexUnit(p, end);
                if (high >= 0xDC00 && high <= 0xDFFF) leaveToGenericReader();
                if (high >= 0xD800 && high <= 0xDBFF) {
                    // Only a whole pair is taken; a lone half is the generic reader's call.
                    if (end - p < 2 || p[0] != '\\' || p[1] != 'u') leaveToGenericReader();
                    p += 2;
                    const char16_t low = hexUnit(p, end);
                    if (low < 0xDC00 || low > 0xDFFF) leaveToGenericReader();
                    const char32_t code = 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
                    if ((code & 0xFFFE) == 0xFFFE) leaveToGenericReader();
                    if (out) {
                        out->append(QChar(high));
                        out->append(QChar(low));
                    }
                    continue;
                }
                if (high == 0 || (high >= 0xFDD0 && high <= 0xFDEF) || high >= 0xFFFE) leaveToGenericReader();
                unit = high;
                break;
            }
            default:
                leaveToGenericReader();
            }
            if (out) out->append(QChar(unit));
        }
    }

    static char16_t hexUnit(const char *&p, const char *end)
    {
        if (end - p < 4) leaveToGenericReader();
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigit(p[i]);
            if (digit < 0) leaveToGenericReader();
            value = value * 16 + digit;
        }
        p += 4;
        return char16_t(value);
    }

    QString requiredString()
    {
        QString text;
        decode(rawString(), &text);
        return text;
    }

    std::optional<QString> optionalString()
    {
        if (takeNull()) return std::nullopt;
        return requiredString();
    }

    IsoDateTime date()
    {
        const RawJsonString raw = rawString();
        std::optional<IsoDateTime> time;
        if (!raw.escaped && raw.ascii && raw.bytes.size() <= 64) {
            // The usual case, widened on the stack rather than in a QString.
            std::array<char16_t, 64> units{};
            for (qsizetype i = 0; i < raw.bytes.size(); ++i)
                units[size_t(i)] = char16_t(uchar(raw.bytes[i]));
            time = IsoDateTime::parse(QStringView(units.data(), raw.bytes.size()));
        } else {
            QString text;
            decode(raw, &text);
            time = IsoDateTime::parse(text);
        }
        if (!time) leaveToGenericReader();
        return *time;
    }

    QJsonObject contentObject()
    {
        if (peek() != '{') leaveToGenericReader();
        const char *start = m_p;
        skipValue(2);
        // The body is read by the generic reader, as the message views read
        // its keys from a QJsonObject; only the span is known here.
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(start, m_p - start), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) leaveToGenericReader();
        return document.object();
    }

    std::optional<QStringList> optionalStringList()
    {
        if (takeNull()) return std::nullopt;
        expect('[');
        QStringList list;
        if (takeIf(']')) return list;
        do {
            list.append(requiredString());
        } while (takeIf(','));
        expect(']');
        return list;
    }

    bool boolOrFalse()
    {
        switch (peek()) {
        case 't':
            literal("true"_L1);
            return true;
        case 'f':
            literal("false"_L1);
            return false;
        case 'n':
            literal("null"_L1);
            return false;
        default:
            leaveToGenericReader();
        }
    }

    // A whole number of up to nine digits; fractions and exponents are left
    // to the generic reader, which truncates what it reads.
    int countOrZero()
    {
        if (takeNull()) return 0;
        const bool negative = takeIf('-');
        const char *digits = m_p;
        int value = 0;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9') {
            // Checked before the digit is taken: a tenth one could overflow.
            if (m_p - digits == kMessagePageMaxCountDigits) leaveToGenericReader();
            value = value * 10 + (*m_p - '0');
            ++m_p;
        }
        const qsizetype length = m_p - digits;
        if (length == 0 || (length > 1 && *digits == '0')) leaveToGenericReader();
        if (m_p < m_end && (*m_p == '.' || *m_p == 'e' || *m_p == 'E')) leaveToGenericReader();
        return negative ? -value : value;
    }

    // Checks and passes over one value of a key no model field reads.
    void skipValue(int depth)
    {
        if (depth > kMessagePageMaxDepth) leaveToGenericReader();
        switch (peek()) {
        case '{':
            ++m_p;
            if (takeIf('}')) return;
            do {
                keyString();
                expect(':');
                skipValue(depth + 1);
            } while (takeIf(','));
            expect('}');
            return;
        case '[':
            ++m_p;
            if (takeIf(']')) return;
            do {
                skipValue(depth + 1);
            } while (takeIf(','));
            expect(']');
            return;
        case '"':
            decode(rawString(), nullptr);
            return;
        case 't':
            literal("true"_L1);
            return;
        case 'f':
            literal("false"_L1);
            return;
        case 'n':
            literal("null"_L1);
            return;
        default:
            skipNumber();
        }
    }

    void skipNumber()
    {
        if (m_p < m_end && *m_p == '-') ++m_p;
        const int whole = digitRun();
        if (whole == 0 || whole > kMessagePageMaxNumberDigits || (whole > 1 && m_p[-whole] == '0'))
            leaveToGenericReader();
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            const int fraction = digitRun();
            if (fraction == 0 || fraction > kMessagePageMaxNumberDigits) leaveToGenericReader();
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) leaveToGenericReader();
    }

    int digitRun()
    {
        const char *start = m_p;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return int(m_p - start);
    }

    // Texts that repeat through a page: its conversation, its few senders
    // and their names, the status. Each is made once and shared by the
    // messages that carry it, which spares an allocation per message and
    // keeps a long history smaller.
    class RepeatedTexts
    {
    public:
        QString text(const RawJsonString &raw)
        {
            for (const Entry &entry : m_entries) {
                if (entry.used && entry.raw == raw.bytes) return entry.text;
            }
            QString text;
            decode(raw, &text);
            Entry &entry = m_entries[m_next];
            m_next = (m_next + 1) % m_entries.size();
            entry = Entry{raw.bytes.toByteArray(), text, true};
            return text;
        }

    private:
        struct Entry
        {
            QByteArray raw;
            QString text;
            bool used = false;
        };
        std::array<Entry, 4> m_entries;
        size_t m_next = 0;
    };

    const char *m_p;
    const char *m_end;
    RepeatedTexts m_senders;
    RepeatedTexts m_names;
    RepeatedTexts m_conversations;
    RepeatedTexts m_statuses;
};
} // namespace

std::optional<QList<MessageModel>> MessagePageReader::readList(QByteArrayView json)
{
    try {
        MessagePageCursor cursor(json);
        QList<MessageModel> messages = cursor.messageList();
        cursor.expectEnd();
        return messages;
    } catch (const MessagePageNotTaken &) {
        return std::nullopt;
    }
}

std::optional<QList<MessageModel>> MessagePageReader::readPage(QByteArrayView json, QStringView listKey)
{
    try {
        MessagePageCursor cursor(json);
        QList<MessageModel> messages = cursor.page(listKey);
        cursor.expectEnd();
        return messages;
    } catch (const MessagePageNotTaken &) {
        return std::nullopt;
    }
}
