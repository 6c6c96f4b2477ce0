#pragma once

#include <QObject>

// Encoder settings the bitrate adaptation would choose; none yet.
struct EncoderConfiguration
{
    friend bool operator==(const EncoderConfiguration &, const EncoderConfiguration &) = default;
};

// Where the engine would adapt its encoders to the connection; it chooses
// nothing yet.
class AdaptiveBitrateManager : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void stopAdaptiveBitrate();

signals:
    // A new encoder configuration; not emitted yet.
    void configStream(const EncoderConfiguration &configuration);
};
