#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariantMap>

class OverlayKey;

// A stack of views above one another, the later on top: a navigator's pages
// with its snack bars and sheets above them, or the root view's call layer
// with the dialogs raised during a call. Entries are the layer's child items
// and lay themselves out (usually filling the layer).
class OverlayLayer : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(OverlayKey *overlayKey READ overlayKey WRITE setOverlayKey NOTIFY overlayKeyChanged)

public:
    explicit OverlayLayer(QQuickItem *parent = nullptr);
    ~OverlayLayer() override;

    OverlayKey *overlayKey() const;
    void setOverlayKey(OverlayKey *key);

    // Bottom to top.
    QList<QQuickItem *> entries() const { return childItems(); }

    // Creates the QML view at `source` as the new top entry, with the given
    // initial properties. The layer owns it. None (logged) when it fails to load.
    QQuickItem *insertEntry(const QUrl &source, const QVariantMap &properties = {});
    // Takes an entry off its layer at once and deletes it soon after.
    static void removeEntry(QQuickItem *entry);

    // The layer that holds `item` (or is it), nearest first or outermost.
    static OverlayLayer *nearest(QQuickItem *item);
    static OverlayLayer *outermost(QQuickItem *item);

signals:
    void overlayKeyChanged();

protected:
    void componentComplete() override;

private:
    QPointer<OverlayKey> m_key;
};
