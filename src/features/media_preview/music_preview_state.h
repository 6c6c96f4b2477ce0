#pragma once

#include "features/media_preview/media_controls_mixin.h"
#include "features/media_preview/media_preview_timings.h"

#include <QList>
#include <QPointF>

// The state of the gallery's music view: its controls show and hide on taps
// and on the gallery's flag only (no auto-hide), and the record's size.
class MusicPreviewState : public MediaControlsMixin
{
    Q_OBJECT
    QML_ELEMENT
    // One turn of the record, in milliseconds.
    Q_PROPERTY(int turnDuration READ turnDuration CONSTANT)

public:
    static constexpr double kMaxRecordSize = 220;
    static constexpr double kMinRecordSize = 72;

    explicit MusicPreviewState(QObject *parent = nullptr);
    explicit MusicPreviewState(MediaPreviewTimings timings, QObject *parent = nullptr);

    int turnDuration() const { return int(m_timings.recordTurn.count()); }

    // The record's diameter in an area of this size (infinite: unbounded):
    // the smallest of height − 150, width − 64 and 220, within 72..220.
    Q_INVOKABLE static double resolveRecordSize(double availableWidth, double availableHeight);
    // A border of the record at scale `scale` (size / 220): never under 1 pixel.
    Q_INVOKABLE static double borderWidth(double scale);

    // The record's soft shadows are drawn as radial gradients, each the
    // profile of a disc of `radius` blurred by a Gaussian of sigma blur / 2:
    // a canvas' own shadow blur costs seconds of the GUI thread on a record
    // of this size. shadowReach is where the shadow has faded out (3 sigma
    // past the disc's edge; `radius` when nothing blurs it); shadowProfile
    // gives the gradient's stops over 0..reach as (position 0..1, strength
    // 0..1, the share of the shadow's colour), from the centre outwards.
    Q_INVOKABLE static double shadowReach(double radius, double blur);
    Q_INVOKABLE static QList<QPointF> shadowProfile(double radius, double blur);

    Q_INVOKABLE void initialize(bool showControls, qint64 positionMs);
    Q_INVOKABLE void update(bool showControls, qint64 positionMs);

private:
    MediaPreviewTimings m_timings;
    bool m_galleryShowControls = true;
};
