#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// A WebRTC session description as signals carry it: the SDP text and its
// type ("offer" or "answer"), either of which a received one may lack.
struct RTCSessionDescription
{
    std::optional<QString> sdp;
    std::optional<QString> type;

    // {"sdp", "type"}: a missing key reads as none; a present one that is not
    // a text throws ModelParseError.
    static RTCSessionDescription fromJson(const QJsonObject &json);
    // {"sdp", "type"}, none as null.
    QJsonObject toJson() const;

    bool operator==(const RTCSessionDescription &) const = default;
};
