/*
 * Turns single JSON values into typed C++ values and back for the model readers. A typed read by
 * key mostly goes through a Field, which looks the key up once and keeps its type; the read then
 * converts a matching value, gives the fallback or none for an absent one, and throws
 * ModelParseError for the rest. The count and sanitizing reads skip that refusal and settle for a
 * default or none. Writing turns an empty optional into null, and the log text is made from a
 * redacted copy of the record.
 */
#include "core/models/model_json.h"

#include "core/models/model_parse_error.h"
#include "core/utils/clock.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {
// The words complete the sentence "must be …, not …" in a refusal, hence the articles.
QLatin1StringView typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return "null"_L1;
    case QJsonValue::Bool:
        return "a bool"_L1;
    case QJsonValue::Double:
        return "a number"_L1;
    case QJsonValue::String:
        return "a string"_L1;
    case QJsonValue::Array:
        return "a list"_L1;
    case QJsonValue::Object:
        return "an object"_L1;
    case QJsonValue::Undefined:
        return "missing"_L1;
    }
    return "unknown"_L1;
}

bool isAbsent(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined();
}

// The limits are checked before the cast, because converting a double outside the range of int is
// undefined behaviour. So 3e9 gives 2147483647, and infinities end at the limits as well.
int truncatedInt(double number)
{
    if (std::isnan(number)) return 0; // no number at all; converting it would be undefined
    const double whole = std::trunc(number);
    if (whole >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (whole <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(whole);
}

// "\"createdAt\"": how refusals name the key.
QString quotedKey(QStringView key)
{
    return u'"' + key.toString() + u'"';
}

// The refused text becomes part of the error message, so whoever shows or logs the error shows
// that value too.
IsoDateTime parseDate(const QString &text, QStringView key)
{
    const auto time = IsoDateTime::parse(text);
    if (!time) throw ModelParseError(quotedKey(key) + " is not an ISO-8601 date: "_L1 + text);
    return *time;
}

// One key of a record, read through the object's own iterator: that spares
// building a QJsonValue (and a reference on the object's storage) per key.
class Field
{
public:
    // The members are initialized in the order of their declaration, and m_type reads m_it, so
    // m_it must stay declared before it. The iterator points into the record, which must outlive
    // the Field and stay unchanged.
    Field(const JsonRecord &record, QStringView key)
        : m_key(key)
        , m_it(record.find(key))
        , m_type(m_it != record.end() ? (*m_it).type() : QJsonValue::Undefined)
    {
    }

    QJsonValue::Type type() const { return m_type; }
    bool isAbsent() const { return m_type == QJsonValue::Null || m_type == QJsonValue::Undefined; }
    // This and toString() dereference the iterator unchecked; call them only once type() has shown
    // that the key exists.
    QJsonValueConstRef ref() const { return *m_it; }
    QString toString() const { return (*m_it).toString(); }
    // A missing key has no element to dereference, so an Undefined value stands in for it, and
    // failType words the refusal as "is missing". Being noreturn, it lets the readers end without
    // a return.
    [[noreturn]] void fail(QLatin1StringView expected) const
    {
        ModelJson::failType(m_key, expected,
                            m_type == QJsonValue::Undefined ? QJsonValue(QJsonValue::Undefined) : QJsonValue(*m_it));
    }

private:
    QStringView m_key;
    QJsonObject::const_iterator m_it;
    QJsonValue::Type m_type;
};

// Names of values that never reach a log: session and refresh tokens,
// passwords, and key material ("aesKey", "hmacKey", "masterKey"). The
// device's "key" is its id on the server and stays readable.
bool isSecretKey(const QString &key)
{
    if (key.contains("token"_L1, Qt::CaseInsensitive) || key.contains("password"_L1, Qt::CaseInsensitive) ||
        key.contains("secret"_L1, Qt::CaseInsensitive))
        return true;
    // The length test lets "key" itself through, while any longer name with that ending is hidden,
    // "publicKey" included.
    return key.size() > 3 && key.endsWith("key"_L1, Qt::CaseInsensitive);
}

// Declared ahead because the two functions call each other to reach every depth.
QJsonValue redacted(const QJsonValue &value);

QJsonObject redactedObject(const QJsonObject &json)
{
    QJsonObject out;
    for (auto it = json.begin(); it != json.end(); ++it) {
        const QJsonValue value = it.value();
        // A secret that is null stays null, so the log still tells an unset value from a set one.
        // An object or list under a secret key is replaced whole, without looking inside.
        out.insert(it.key(), isSecretKey(it.key()) && !value.isNull() ? QJsonValue(u"[REDACTED]"_s) : redacted(value));
    }
    return out;
}

QJsonValue redacted(const QJsonValue &value)
{
    if (value.isObject()) return redactedObject(value.toObject());
    if (value.isArray()) {
        // List elements have no key of their own, so plain strings are copied as they are; only
        // objects further down can have values replaced.
        QJsonArray out;
        for (const QJsonValue &element : value.toArray())
            out.append(redacted(element));
        return out;
    }
    return value;
}
} // namespace

// Gives, for example, "size" must be a number, not a string. Undefined is handled first, since
// "not missing" would say the opposite.
void ModelJson::failType(QStringView key, QLatin1StringView expected, const QJsonValue &found)
{
    if (found.isUndefined()) throw ModelParseError(quotedKey(key) + " is missing"_L1);
    throw ModelParseError(quotedKey(key) + " must be "_L1 + expected + ", not "_L1 + typeName(found));
}

// The index counts from zero: the third element is named as [2].
void ModelJson::failElement(QStringView key, qsizetype index, QLatin1StringView expected, const QJsonValue &found)
{
    throw ModelParseError(quotedKey(key) + u'[' + QString::number(index) + "] must be "_L1 + expected + ", not "_L1 +
                          typeName(found));
}

// Null is refused like any other wrong type, but with "not null" instead of "is missing".
QString ModelJson::requiredString(const JsonRecord &record, QStringView key)
{
    const Field field(record, key);
    if (field.type() != QJsonValue::String) field.fail("a string"_L1);
    return field.toString();
}

std::optional<QString> ModelJson::optionalString(const JsonRecord &record, QStringView key)
{
    const Field field(record, key);
    if (field.type() == QJsonValue::String) return field.toString();
    if (field.isAbsent()) return std::nullopt;
    field.fail("a string"_L1);
}

// An empty string counts as present and is returned as it is. The fallback covers absence only; a
// wrong type throws.
QString ModelJson::stringOr(const JsonRecord &record, QStringView key, const QString &fallback)
{
    const Field field(record, key);
    if (field.type() == QJsonValue::String) return field.toString();
    if (field.isAbsent()) return fallback;
    field.fail("a string"_L1);
}

// Only true and false pass; 0, 1 or "true" are refused.
bool ModelJson::boolOr(const JsonRecord &record, QStringView key, bool fallback)
{
    const Field field(record, key);
    if (field.type() == QJsonValue::Bool) return field.ref().toBool();
    if (field.isAbsent()) return fallback;
    field.fail("a bool"_L1);
}

std::optional<bool> ModelJson::optionalBool(const JsonRecord &record, QStringView key)
{
    const Field field(record, key);
    if (field.type() == QJsonValue::Bool) return field.ref().toBool();
    if (field.isAbsent()) return std::nullopt;
    field.fail("a bool"_L1);
}

int ModelJson::intOr(const JsonRecord &record, QStringView key, int fallback)
{
    const Field field(record, key);
    if (field.type() == QJsonValue::Double) return truncatedInt(field.ref().toDouble());
    if (field.isAbsent()) return fallback;
    field.fail("a number"_L1);
}

// The key serves only the error text; nothing is looked up with it.
int ModelJson::intOr(const QJsonValue &value, QStringView key, int fallback)
{
    if (value.isDouble()) return truncatedInt(value.toDouble());
    if (isAbsent(value)) return fallback;
    failType(key, "a number"_L1, value);
}

// The clamp to int comes first, then the floor: -3 gives 0, 2.9 gives 2, and 1e12 gives INT_MAX.
int ModelJson::countOrZero(const QJsonValue &value)
{
    if (!value.isDouble()) return 0;
    return std::max(0, truncatedInt(value.toDouble()));
}

std::optional<int> ModelJson::optionalInt(const JsonRecord &record, QStringView key)
{
    const Field field(record, key);
    if (field.type() == QJsonValue::Double) return truncatedInt(field.ref().toDouble());
    if (field.isAbsent()) return std::nullopt;
    field.fail("a number"_L1);
}

IsoDateTime ModelJson::requiredDate(const JsonRecord &record, QStringView key)
{
    const Field field(record, key);
    if (field.type() != QJsonValue::String) field.fail("an ISO-8601 string"_L1);
    return parseDate(field.toString(), key);
}

// An empty string is not absent: it goes to the parser, and a text the parser rejects is refused.
std::optional<IsoDateTime> ModelJson::optionalDate(const JsonRecord &record, QStringView key)
{
    const Field field(record, key);
    if (field.isAbsent()) return std::nullopt;
    if (field.type() != QJsonValue::String) field.fail("an ISO-8601 string"_L1);
    return parseDate(field.toString(), key);
}

QJsonObject ModelJson::requiredObject(const JsonRecord &record, QStringView key)
{
    const Field field(record, key);
    if (field.type() != QJsonValue::Object) field.fail("an object"_L1);
    return field.ref().toObject();
}

std::optional<QJsonObject> ModelJson::optionalObject(const JsonRecord &record, QStringView key)
{
    const Field field(record, key);
    if (field.type() == QJsonValue::Object) return field.ref().toObject();
    if (field.isAbsent()) return std::nullopt;
    field.fail("an object"_L1);
}

// One bad element refuses the whole list. An absent value is refused here too, so callers that
// allow absence must test for it first.
QStringList ModelJson::toStringList(const QJsonValue &list, QStringView key)
{
    if (!list.isArray()) failType(key, "a list"_L1, list);
    const QJsonArray array = list.toArray();
    QStringList out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        if (!element.isString()) failElement(key, i, "a string"_L1, element);
        out.append(element.toString());
    }
    return out;
}

// An empty list is a present value and comes back empty, not as the fallback.
QStringList ModelJson::stringListOr(const JsonRecord &record, QStringView key, const QStringList &fallback)
{
    const QJsonValue value = record.value(key);
    if (isAbsent(value)) return fallback;
    return toStringList(value, key);
}

std::optional<QStringList> ModelJson::optionalStringList(const JsonRecord &record, QStringView key)
{
    const QJsonValue value = record.value(key);
    if (isAbsent(value)) return std::nullopt;
    return toStringList(value, key);
}

std::optional<IsoDateTime> ModelJson::sanitizedDate(const QJsonValue &value)
{
    if (!value.isString()) return std::nullopt;
    return IsoDateTime::parse(value.toString());
}

// The clock is read only when no date could be parsed, so reading such a record twice can give two
// different times.
IsoDateTime ModelJson::sanitizedDateOrNow(const JsonRecord &record, QStringView key)
{
    if (const auto date = sanitizedDate(record.value(key))) return *date;
    return IsoDateTime::fromDateTime(now());
}

// An "objectId" of another type, such as a number, counts as blank too.
bool ModelJson::isBlankObject(const QJsonValue &value)
{
    if (!value.isObject()) return true;
    const QJsonValue id = value.toObject().value("objectId"_L1);
    return !id.isString() || id.toString().isEmpty();
}

// Null rather than Undefined, because inserting Undefined into a QJsonObject removes the key.
QJsonValue ModelJson::toJson(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// The test is for presence, not for the value, so a held false is written as false.
QJsonValue ModelJson::toJson(const std::optional<bool> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue ModelJson::toJson(const std::optional<int> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue ModelJson::toJson(const std::optional<IsoDateTime> &value)
{
    return value ? QJsonValue(value->toString()) : QJsonValue(QJsonValue::Null);
}

// An empty list is written as [], distinct from the null for none.
QJsonValue ModelJson::toJson(const std::optional<QStringList> &value)
{
    return value ? QJsonValue(QJsonArray::fromStringList(*value)) : QJsonValue(QJsonValue::Null);
}

QJsonValue ModelJson::toJson(const std::optional<QJsonObject> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// The caller's object stays unchanged, and the compact form keeps the record on one line.
QString ModelJson::redactedText(const QJsonObject &json)
{
    return QString::fromUtf8(QJsonDocument(redactedObject(json)).toJson(QJsonDocument::Compact));
}
