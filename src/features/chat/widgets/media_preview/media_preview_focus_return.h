#pragma once

#include <QObject>
#include <QPointer>

class MediaPreviewController;
class QQuickItem;
class QQuickWindow;

// The keyboard around a gallery shown as the main window's floating layer.
// The full-screen and medium stages take the keys (the page does that); when
// the gallery shrinks to its bubble or closes, they go back to the item that
// had them last outside the gallery, so typing goes on in the main window as
// before. Where that was nothing that takes keys (a focus scope whose field
// gave its focus up, as a tap on a chat bubble makes the input do), they go
// to `fallback`: the chat input of the page the gallery was opened from.
// Nothing moves while an item outside the gallery holds the keys (a field
// clicked beside the medium window keeps them).
class MediaPreviewFocusReturn : public QObject
{
    Q_OBJECT

public:
    // Remembers what holds the keys in `window` now, before the gallery takes them.
    MediaPreviewFocusReturn(QQuickWindow *window, QQuickItem *fallback);

    // Follows `gallery` (the layer's page, which becomes this object's
    // parent) and its controller's stages.
    void follow(QQuickItem *gallery, MediaPreviewController *controller);

    // The gallery is closing: the keys go back once the events already
    // waiting have run (a click's own focus changes among them). Safe to
    // call just before the gallery is taken down.
    void giveBackOnClose();

private:
    // The item outside the gallery that holds the keys now, if any.
    void rememberFocusHolder();
    void onStageChanged();
    // Queued: after whatever the event being handled has queued.
    void handBackLater(bool onlyInBubble);

    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_gallery;
    QPointer<MediaPreviewController> m_controller;
    QPointer<QQuickItem> m_focusBefore;
    QPointer<QQuickItem> m_fallback;
};
