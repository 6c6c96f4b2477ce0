#pragma once

#include "core/navigation/modal_route_attached.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

class OverlayLayer;
class QQmlComponent;

// A modal view shown as an entry of an overlay layer (a dialog in the call
// overlay layer, a bottom sheet): a barrier over what lies below and the
// caller's content above it. It closes once, with a result: from its content
// through the attached ModalRoute.close(result), from the barrier with none
// when barrierDismissible allows it, or from its own view (a sheet dragged down).
//
// The QML view that derives from it places the content in `contentSlot`.
class ModalRoute : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(ModalRouteAttached)
    Q_PROPERTY(
        bool barrierDismissible READ barrierDismissible WRITE setBarrierDismissible NOTIFY barrierDismissibleChanged)
    Q_PROPERTY(QQuickItem *contentSlot READ contentSlot WRITE setContentSlot NOTIFY contentSlotChanged)
    Q_PROPERTY(bool stretchContentWidth READ stretchContentWidth WRITE setStretchContentWidth NOTIFY
                   stretchContentWidthChanged)
    Q_PROPERTY(QQuickItem *content READ content NOTIFY contentChanged)
    Q_PROPERTY(bool closed READ isClosed NOTIFY finished)

public:
    explicit ModalRoute(QQuickItem *parent = nullptr);

    bool barrierDismissible() const { return m_barrierDismissible; }
    void setBarrierDismissible(bool dismissible);
    QQuickItem *contentSlot() const { return m_contentSlot; }
    void setContentSlot(QQuickItem *slot);
    // The content follows the slot's width (a sheet's body spans the sheet).
    bool stretchContentWidth() const { return m_stretchContentWidth; }
    void setStretchContentWidth(bool stretch);
    QQuickItem *content() const { return m_content; }
    bool isClosed() const { return m_closed; }

    // Closes with `result`; only the first close counts.
    Q_INVOKABLE void close(const QVariant &result = {});
    // A tap on the barrier: closes with none when the barrier may dismiss.
    Q_INVOKABLE void dismissFromBarrier();

    // Shows the view at `viewUrl` (a ModalRoute) on top of `layer`, with the
    // caller's `builder` made into its content. The task yields the result it
    // is closed with, or none when it is dismissed or its layer goes away; the
    // entry is taken off the layer as soon as it closes. None at once when
    // nothing can be shown.
    static QCoro::Task<QVariant> show(OverlayLayer *layer, const QUrl &viewUrl, const QVariantMap &viewProperties,
                                      QQmlComponent *builder, const QVariantMap &contentProperties = {});

    static ModalRouteAttached *qmlAttachedProperties(QObject *object);

signals:
    void barrierDismissibleChanged();
    void contentSlotChanged();
    void stretchContentWidthChanged();
    void contentChanged();
    void finished(const QVariant &result);

private:
    bool buildContent(QQmlComponent *builder, const QVariantMap &properties);
    void fitContentWidth();

    bool m_barrierDismissible = true;
    bool m_stretchContentWidth = false;
    bool m_closed = false;
    QPointer<QQuickItem> m_contentSlot;
    QPointer<QQuickItem> m_content;
};
