#pragma once

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The state of the region picker window: a still picture of the screen, the
// region the user marks on it (by dragging, or by keyboard) and the user's
// final choice. Coordinates are the window's, in device-independent pixels.
class RegionPickerController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the region picker")
    Q_PROPERTY(QString imageSource READ imageSource CONSTANT)
    Q_PROPERTY(QRect selection READ selection NOTIFY selectionChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(QString selectionText READ selectionText NOTIFY selectionChanged)

public:
    enum class Choice { send, copy, save, cancel };

    // Where the window's Image finds `screen`.
    RegionPickerController(QImage screen, QString imageSource, QObject *parent = nullptr);

    QString imageSource() const { return m_imageSource; }
    // Empty while nothing is marked.
    QRect selection() const { return m_selection; }
    bool hasSelection() const { return !m_selection.isEmpty(); }
    // The region as assistive technology reads it.
    QString selectionText() const;

    // A drag from `point` begins a new region; a move stretches it to `point`.
    Q_INVOKABLE void startSelection(QPointF point);
    Q_INVOKABLE void extendSelection(QPointF point);
    // The picker's keys; true when the key was used. Escape cancels; Ctrl+A
    // marks the whole screen; arrows move the region, with Shift they resize
    // it, by one pixel or, with Ctrl, by ten.
    Q_INVOKABLE bool handleKey(int key, int modifiers);

    // The choices; the first one counts. The three uses of the image need a region.
    Q_INVOKABLE void send();
    Q_INVOKABLE void copy();
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();

    std::optional<Choice> choice() const { return m_choice; }
    // The marked region of the picture, at the screen's full resolution.
    QImage selectedImage() const;

signals:
    void selectionChanged();
    // choice() is set; emitted once.
    void finished();

private:
    QPoint clamped(QPointF point) const;
    void setSelection(const QRect &selection);
    void moveSelection(int dx, int dy);
    void resizeSelection(int dw, int dh);
    void finish(Choice choice);

    QImage m_screen;
    QString m_imageSource;
    // The picture's size in the window's coordinates.
    QRect m_bounds;
    QPoint m_anchor;
    QRect m_selection;
    std::optional<Choice> m_choice;
};
