/*
 * Reads the two conference member records from JSON through one template, so both share their
 * keys, defaults and type checks. Texts and the boolean are strict and throw on a wrong type,
 * while the track list is lenient: its elements are turned into text whatever their JSON type.
 */
#include "features/webrtc/sfu_peer_info.h"

#include "features/webrtc/call_json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// A track id however the unit wrote it: 7 reads as "7".
QString trackText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers below 1e15 fit qint64 exactly and print without point or exponent. Others,
        // such as 1.5, get up to 17 significant digits, enough to tell any two doubles apart.
        if (std::trunc(number) == number && std::abs(number) < 1e15) return QString::number(qint64(number));
        return QString::number(number, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    // A null element still yields an entry, the text "null", so the list keeps its length.
    return u"null"_s;
}

QStringList tracksOf(const QJsonObject &json)
{
    const QJsonValue tracks = json.value(u"tracks"_s);
    QStringList ids;
    if (!tracks.isArray()) return ids;
    for (const QJsonValue &track : tracks.toArray())
        ids.append(trackText(track));
    return ids;
}

// Both records read alike; only the stand-in for a missing id differs.
template <typename Info>
Info readSfuMember(const QJsonObject &json, const char *reader, const QString &missingId)
{
    // Designated initializers need both record types to declare these five fields in this order.
    return {.id = CallJson::optionalText(json, u"id"_s, reader).value_or(missingId),
            .name = CallJson::optionalText(json, u"name"_s, reader).value_or(QString()),
            .avatar = CallJson::optionalText(json, u"avatar"_s, reader).value_or(QString()),
            .isHost = CallJson::optionalBool(json, u"isHost"_s, reader).value_or(false),
            .tracks = tracksOf(json)};
}
} // namespace

SfuPeerInfo SfuPeerInfo::fromJson(const QJsonObject &json)
{
    return readSfuMember<SfuPeerInfo>(json, "SfuPeerInfo", QString());
}

SfuParticipantInfo SfuParticipantInfo::fromJson(const QJsonObject &json, const QString &senderId)
{
    return readSfuMember<SfuParticipantInfo>(json, "SfuParticipantInfo", senderId);
}
