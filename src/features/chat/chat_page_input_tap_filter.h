#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

// Takes the focus from the input bar's text field when the user taps outside
// the bar. Placed inside the bar, it watches its window's pointer events
// without taking any: a mouse counts when its button is released, touch and
// stylus when they go down. A point anywhere in the bar's own box (the parent
// item: the field, its buttons, chips, the record area and the space between
// them), or in `region` when the screen groups more with the bar, keeps the
// focus; so does any point while `active` is false (the emoji sheet inserts at
// the field's cursor).
class ChatPageInputTapFilter : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *field READ field WRITE setField NOTIFY fieldChanged)
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QQuickItem *region READ region WRITE setRegion NOTIFY regionChanged)

public:
    explicit ChatPageInputTapFilter(QQuickItem *parent = nullptr);
    ~ChatPageInputTapFilter() override;

    QQuickItem *field() const { return m_field; }
    void setField(QQuickItem *field);
    bool isActive() const { return m_active; }
    void setActive(bool active);
    // The box whose taps keep the focus; none: the parent item.
    QQuickItem *region() const { return m_region; }
    void setRegion(QQuickItem *region);

signals:
    void fieldChanged();
    void activeChanged();
    void regionChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QQuickWindow *window);
    // A tap outside the field at `scenePosition`.
    void tappedAt(const QPointF &scenePosition);

    QPointer<QQuickItem> m_field;
    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_region;
    bool m_active = true;
};
