#pragma once

#include <functional>

class QObject;
class QQuickWindow;

// Runs `step` once `window` has drawn its next frame (asking for one), or on
// the next turn of the event loop when the window draws nothing (hidden to
// the tray). Nothing runs once `context` is gone; nothing at all without a window.
void afterNextFrame(QQuickWindow *window, QObject *context, std::function<void()> step);
