#include "core/utils/cache_envelope.h"

#include "core/utils/clock.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/storage_service.h"

#include <QJsonDocument>
#include <QtNumeric>

#include <cmath>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
// An entry that is there but cannot be read.
class BrokenEntry : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// "savedAt" in epoch milliseconds; a missing one counts as the epoch, so the
// entry is as old as can be.
qint64 savedAtOf(const QJsonObject &envelope)
{
    const QJsonValue savedAt = envelope.value(u"savedAt"_s);
    if (savedAt.isUndefined() || savedAt.isNull()) return 0;
    if (!savedAt.isDouble()) throw BrokenEntry("savedAt is not a number");
    const double value = savedAt.toDouble();
    // 2^63 itself does not fit in a qint64; the negated test also refuses infinity.
    constexpr double kLimit = 9223372036854775808.0;
    if (!(std::abs(value) < kLimit)) throw BrokenEntry("savedAt is out of range");
    return static_cast<qint64>(value);
}
} // namespace

const CacheEnvelope::Texts &CacheEnvelope::crmTexts()
{
    static const Texts texts{u"读取客户管理缓存失败 key="_s, u"写入客户管理缓存失败，尝试清理后重试 key="_s,
                             u"清理后仍写入失败，本次不缓存 key="_s};
    return texts;
}

const CacheEnvelope::Texts &CacheEnvelope::bookmarkTexts()
{
    static const Texts texts{u"读取书签缓存失败 key="_s, u"写入书签缓存失败，尝试清理后重试 key="_s,
                             u"清理后仍写入失败，本次不缓存 key="_s};
    return texts;
}

CacheEnvelope::CacheEnvelope(StorageService &storage, QString prefix, QString tag, Texts texts)
    : m_storage(storage)
    , m_prefix(std::move(prefix))
    , m_tag(std::move(tag))
    , m_texts(std::move(texts))
{
}

void CacheEnvelope::write(const QString &key, const QJsonObject &payload)
{
    const QJsonObject envelope{
        {u"schemaVersion"_s, kSchemaVersion}, {u"savedAt"_s, now().toMSecsSinceEpoch()}, {u"data"_s, payload}};
    const QString text = QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact));

    try {
        m_storage.setString(key, text);
        return;
    } catch (const std::exception &error) {
        Logger::warning(m_texts.writeFailedRetrying + key + u": "_s + errorText(error), m_tag);
    }
    // Most likely the store is full: old entries of this feature are the
    // cheapest thing to give up.
    try {
        clearAll();
        m_storage.setString(key, text);
    } catch (const std::exception &error) {
        Logger::warning(m_texts.writeFailedGivingUp + key + u": "_s + errorText(error), m_tag);
    }
}

std::optional<QJsonObject> CacheEnvelope::read(const QString &key, std::chrono::milliseconds ttl, bool ignoreAge) const
{
    try {
        const QString text = m_storage.getString(key).value_or(QString());
        if (text.isEmpty()) return std::nullopt;

        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError) throw BrokenEntry(parseError.errorString().toStdString());
        if (!document.isObject()) throw BrokenEntry("not a JSON object");
        const QJsonObject envelope = document.object();

        // An entry of another layout, older or newer, is not ours to read.
        const QJsonValue version = envelope.value(u"schemaVersion"_s);
        if (!version.isDouble() || std::trunc(version.toDouble()) != kSchemaVersion) return std::nullopt;

        if (!ignoreAge) {
            // A negative age means the clock was set back since the write:
            // the entry's age cannot be told, so it is not trusted.
            qint64 age = 0;
            if (qSubOverflow(now().toMSecsSinceEpoch(), savedAtOf(envelope), &age) || age < 0 || age > ttl.count())
                return std::nullopt;
        }

        const QJsonValue data = envelope.value(u"data"_s);
        if (!data.isObject()) return std::nullopt;
        return data.toObject();
    } catch (const std::exception &error) {
        Logger::warning(m_texts.readFailed + key + u": "_s + errorText(error), m_tag);
        return std::nullopt;
    }
}

void CacheEnvelope::clearAll()
{
    const QStringList keys = m_storage.getKeys();
    for (const QString &key : keys)
        if (key.startsWith(m_prefix)) m_storage.remove(key);
}
