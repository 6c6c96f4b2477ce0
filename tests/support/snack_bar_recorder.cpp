#include "snack_bar_recorder.h"

#include "core/navigation/overlay_layer.h"

#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

SnackBarRecorder::SnackBarRecorder(QQuickWindow *window)
{
    // Direct: counted on the thread that swaps, before any queued listener hears of the frame.
    m_frameCounting = connect(
        window, &QQuickWindow::frameSwapped, window, [frames = m_frames] { ++*frames; }, Qt::DirectConnection);
    const auto layers = window->findChildren<OverlayLayer *>();
    for (OverlayLayer *layer : layers) {
        for (QQuickItem *entry : layer->entries())
            m_seen.append(entry);
        connect(layer, &QQuickItem::childrenChanged, this, [this, layer] { look(layer); });
    }
}

SnackBarRecorder::~SnackBarRecorder()
{
    disconnect(m_frameCounting);
}

QStringList SnackBarRecorder::messages() const
{
    QStringList messages;
    for (const Shown &shown : m_shown)
        messages.append(shown.message);
    return messages;
}

void SnackBarRecorder::look(QQuickItem *layer)
{
    m_seen.removeAll(nullptr);
    for (QQuickItem *entry : layer->childItems()) {
        if (m_seen.contains(entry)) continue;
        m_seen.append(entry);
        // Pages and sheets share the layers; a snack bar is the entry with a message.
        QQmlProperty message(entry, u"message"_s);
        if (!message.isValid()) continue;
        m_shown.append({{}, {}, *m_frames, entry});
        // The layer adopts an entry before its properties are set: they are read as they come.
        message.connectNotifySignal(this, SLOT(refresh()));
        refresh();
    }
}

void SnackBarRecorder::refresh()
{
    for (Shown &shown : m_shown) {
        if (!shown.entry) continue;
        shown.message = shown.entry->property("message").toString();
        shown.color = shown.entry->property("color").value<QColor>();
    }
}
