#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What the video and music views share about their playback controls: the
// slider's own position in milliseconds, kept apart from the player's so
// that a drag is not fought by the positions the player keeps reporting,
// the time format of the controls bar, and whether the bar shows.
class MediaControlsMixin : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the state of the video and music views")
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY sliderValueChanged)
    Q_PROPERTY(bool isDragging READ isDragging NOTIFY isDraggingChanged)
    // Never show the controls bar (the gallery's area is too small for it).
    Q_PROPERTY(bool hideControls READ hideControls WRITE setHideControls NOTIFY controlsChanged)
    // The view's own controls-visible flag.
    Q_PROPERTY(bool controlsShown READ controlsShown NOTIFY controlsChanged)
    Q_PROPERTY(bool controlsBarVisible READ controlsBarVisible NOTIFY controlsChanged)

public:
    using QObject::QObject;

    double sliderValue() const { return m_sliderValue; }
    bool isDragging() const { return m_dragging; }
    bool hideControls() const { return m_hideControls; }
    void setHideControls(bool hide);
    bool controlsShown() const { return m_showControls; }
    bool controlsBarVisible() const { return m_showControls && !m_hideControls; }

    // Whole minutes (two digits at least, never hours), ":", and the seconds
    // within the minute: 65 s gives "01:05", 3 725 s "62:05".
    Q_INVOKABLE static QString formatDuration(qint64 milliseconds);
    // The slider's range for a media of `durationMs`: 0 to the length, or 0
    // to 1 when the length is under 1 ms (unknown).
    Q_INVOKABLE static double sliderMaximum(qint64 durationMs);
    // The slider's value: `sliderValue` within the range, 0 for an unknown length.
    Q_INVOKABLE static double sliderPosition(double sliderValue, qint64 durationMs);
    // Whether the thumb shows its time label: only while it is pressed or
    // dragged (its press activation above 0.1), and only for a known length.
    Q_INVOKABLE static bool showsThumbLabel(qint64 durationMs, double activation);

    Q_INVOKABLE void onSliderChanged(double value);
    Q_INVOKABLE void onSliderChangeStart(double value);
    // The drag ended at `value`: asks to seek there, then, when the item is
    // paused, to play, so that releasing the slider of a paused item starts it.
    Q_INVOKABLE void onSliderChangeEnd(double value, bool isPlaying);
    // Follows the player's position, except during a drag.
    void updateSliderValue(qint64 positionMs);
    // A tap beside the controls: shows or hides them, and tells the gallery.
    Q_INVOKABLE virtual void toggleControlsVisibility();

signals:
    void sliderValueChanged();
    void isDraggingChanged();
    void seekRequested(qint64 milliseconds);
    void togglePlayRequested();
    void controlsChanged();
    // The view showed or hid its controls by itself (the gallery's onControlsVisibilityChanged).
    void controlsVisibilityChanged(bool visible);

protected:
    void setSliderValue(double value);
    void setDragging(bool dragging);
    void setShowControls(bool show);

private:
    double m_sliderValue = 0;
    bool m_dragging = false;
    bool m_hideControls = false;
    bool m_showControls = true;
};
