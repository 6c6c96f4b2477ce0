/*
 * Turns pointer positions and key presses into one rectangle on a still picture, then into a
 * single final choice. Drags go through clamped() and arrow keys through the limits in
 * moveSelection() and resizeSelection(), so the rectangle stays inside m_bounds; setSelection()
 * stores it and notifies. Once finish() has recorded a choice, choice() tells what to do and
 * selectedImage() cuts out the pixels.
 */
#include "platform/region_picker_controller.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr int kRegionFineStepPixels = 1;
constexpr int kRegionCoarseStepPixels = 10;
} // namespace

RegionPickerController::RegionPickerController(QImage screen, QString imageSource, QObject *parent)
    : QObject(parent)
    , m_screen(std::move(screen))
    , m_imageSource(std::move(imageSource))
    , m_bounds(QPoint(0, 0), m_screen.deviceIndependentSize().toSize())
{
}

QString RegionPickerController::selectionText() const
{
    if (!hasSelection()) return u"未选择区域"_s;
    return u"已选区域 %1 × %2，位于 %3, %4"_s.arg(m_selection.width())
        .arg(m_selection.height())
        .arg(m_selection.x())
        .arg(m_selection.y());
}

// The region starts with zero size, which counts as empty: a click without a drag clears the
// earlier selection.
void RegionPickerController::startSelection(QPointF point)
{
    m_anchor = clamped(point);
    setSelection(QRect(m_anchor, QSize(0, 0)));
}

void RegionPickerController::extendSelection(QPointF point)
{
    // The anchor stays put and may end up as any corner: from (100, 80) to (40, 120) the region is
    // 60 × 40 at (40, 80).
    const QPoint end = clamped(point);
    const QPoint topLeft(std::min(m_anchor.x(), end.x()), std::min(m_anchor.y(), end.y()));
    const QSize size(std::abs(end.x() - m_anchor.x()), std::abs(end.y() - m_anchor.y()));
    setSelection(QRect(topLeft, size));
}

bool RegionPickerController::handleKey(int key, int modifiers)
{
    const auto held = Qt::KeyboardModifiers::fromInt(modifiers);
    if (key == Qt::Key_Escape) {
        cancel();
        return true;
    }
    if (key == Qt::Key_A && held.testFlag(Qt::ControlModifier)) {
        setSelection(m_bounds);
        return true;
    }
    int dx = 0;
    int dy = 0;
    switch (key) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    default:
        return false;
    }
    // Without a region an arrow key is reported as unused.
    if (!hasSelection()) return false;
    const int step = held.testFlag(Qt::ControlModifier) ? kRegionCoarseStepPixels : kRegionFineStepPixels;
    if (held.testFlag(Qt::ShiftModifier))
        resizeSelection(dx * step, dy * step);
    else
        moveSelection(dx * step, dy * step);
    return true;
}

void RegionPickerController::send()
{
    if (hasSelection()) finish(Choice::send);
}

void RegionPickerController::copy()
{
    if (hasSelection()) finish(Choice::copy);
}

void RegionPickerController::save()
{
    if (hasSelection()) finish(Choice::save);
}

void RegionPickerController::cancel()
{
    finish(Choice::cancel);
}

QImage RegionPickerController::selectedImage() const
{
    // The selection is scaled to image pixels and widened to whole ones: at ratio 1.5, x = 11 with
    // width 5 spans 16.5 to 24 and becomes 16 to 24. The intersection drops whatever that widening
    // puts outside the picture.
    const qreal ratio = m_screen.devicePixelRatio();
    const QRect pixels =
        QRectF(QPointF(m_selection.topLeft()) * ratio, QSizeF(m_selection.size()) * ratio).toAlignedRect() &
        m_screen.rect();
    QImage region = m_screen.copy(pixels);
    region.setDevicePixelRatio(1.0);
    return region;
}

QPoint RegionPickerController::clamped(QPointF point) const
{
    // The upper limit is the full width, not width - 1, because points mark edges: a drag from 0
    // to 1920 covers all 1920 columns.
    return QPoint(std::clamp(qRound(point.x()), 0, m_bounds.width()),
                  std::clamp(qRound(point.y()), 0, m_bounds.height()));
}

void RegionPickerController::setSelection(const QRect &selection)
{
    if (selection == m_selection) return;
    m_selection = selection;
    emit selectionChanged();
}

void RegionPickerController::moveSelection(int dx, int dy)
{
    QRect moved = m_selection.translated(dx, dy);
    // Kept whole on the screen: a move stops at the edge.
    moved.moveLeft(std::clamp(moved.left(), 0, m_bounds.width() - moved.width()));
    moved.moveTop(std::clamp(moved.top(), 0, m_bounds.height() - moved.height()));
    setSelection(moved);
}

void RegionPickerController::resizeSelection(int dw, int dh)
{
    // At least one pixel, and no further than the screen's edge.
    const int width = std::clamp(m_selection.width() + dw, 1, m_bounds.width() - m_selection.left());
    // With a screen 1080 high, a region at top 1070 and 5 high grows by 10 only to height 10.
    const int height = std::clamp(m_selection.height() + dh, 1, m_bounds.height() - m_selection.top());
    setSelection(QRect(m_selection.topLeft(), QSize(width, height)));
}

void RegionPickerController::finish(Choice choice)
{
    if (m_choice) return;
    m_choice = choice;
    emit finished();
}
