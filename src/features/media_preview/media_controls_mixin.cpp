/*
 * Holds the slider value and the visibility of the controls for a player view, and turns slider
 * gestures into seek and play requests. A drag runs through onSliderChangeStart(),
 * onSliderChanged() and onSliderChangeEnd(); while it lasts, updateSliderValue() ignores the
 * player's positions. The setters drop equal values, so their signals report real changes only.
 */
#include "features/media_preview/media_controls_mixin.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

QString MediaControlsMixin::formatDuration(qint64 milliseconds)
{
    const qint64 seconds = milliseconds / 1000;
    const qint64 minutes = seconds / 60;
    // A C++ remainder keeps the sign of the dividend, so negative seconds are lifted into 0 to 59:
    // -5 becomes 55.
    const qint64 secondsInMinute = ((seconds % 60) + 60) % 60;
    return QString::number(minutes).rightJustified(2, u'0') + u':' +
           QString::number(secondsInMinute).rightJustified(2, u'0');
}

double MediaControlsMixin::sliderMaximum(qint64 durationMs)
{
    return durationMs >= 1 ? double(durationMs) : 1.0;
}

double MediaControlsMixin::sliderPosition(double sliderValue, qint64 durationMs)
{
    // The length test also keeps the upper bound above the lower one, which std::clamp requires.
    return durationMs >= 1 ? std::clamp(sliderValue, 0.0, double(durationMs)) : 0.0;
}

bool MediaControlsMixin::showsThumbLabel(qint64 durationMs, double activation)
{
    return durationMs > 0 && activation > 0.1;
}

void MediaControlsMixin::onSliderChanged(double value)
{
    setSliderValue(value);
}

void MediaControlsMixin::onSliderChangeStart(double value)
{
    setDragging(true);
    setSliderValue(value);
}

void MediaControlsMixin::onSliderChangeEnd(double value, bool isPlaying)
{
    // The drag flag falls before the seek goes out, so positions the player reports in answer are
    // followed again.
    setDragging(false);
    setSliderValue(value);
    // The fraction is cut off, not rounded: 1999.9 seeks to 1999.
    emit seekRequested(qint64(std::trunc(value)));
    if (!isPlaying) emit togglePlayRequested();
}

void MediaControlsMixin::updateSliderValue(qint64 positionMs)
{
    if (m_dragging) return;
    setSliderValue(double(positionMs));
}

void MediaControlsMixin::toggleControlsVisibility()
{
    const bool show = !m_showControls;
    setShowControls(show);
    // Sent after the flag is stored, so a listener that reads the state back sees the new one.
    emit controlsVisibilityChanged(show);
}

void MediaControlsMixin::setHideControls(bool hide)
{
    if (hide == m_hideControls) return;
    m_hideControls = hide;
    emit controlsChanged();
}

void MediaControlsMixin::setShowControls(bool show)
{
    if (show == m_showControls) return;
    m_showControls = show;
    emit controlsChanged();
}

void MediaControlsMixin::setSliderValue(double value)
{
    if (value == m_sliderValue) return;
    m_sliderValue = value;
    emit sliderValueChanged();
}

void MediaControlsMixin::setDragging(bool dragging)
{
    if (dragging == m_dragging) return;
    m_dragging = dragging;
    emit isDraggingChanged();
}
