#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// A WebRTC ICE candidate as signals carry it, each part possibly missing
// from a received one.
struct RTCIceCandidate
{
    std::optional<QString> candidate;
    std::optional<QString> sdpMid;
    std::optional<int> sdpMLineIndex;

    // {"candidate", "sdpMid", "sdpMLineIndex"}: a missing key reads as none;
    // a present one of the wrong type (a text index, 1.5) throws ModelParseError.
    static RTCIceCandidate fromJson(const QJsonObject &json);
    // The three keys, none as null.
    QJsonObject toJson() const;

    bool operator==(const RTCIceCandidate &) const = default;
};
