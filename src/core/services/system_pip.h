#pragma once

#include "core/services/system_pip_event.h"

#include <QObject>
#include <QString>

#include <qcorotask.h>

// The bridge between the media gallery and a picture-in-picture window of the
// operating system. The Linux desktops have no such window, so the bridge
// says it is not supported, never enters one, and its two broadcasts stay
// silent; the gallery and the root view are written against the whole
// contract all the same, so that a platform with such a window only needs a
// backend here.
//
// The broadcasts are the signals of the process instance: any number of
// listeners connect to them and disconnect on their own.
class SystemPip : public QObject
{
    Q_OBJECT
public:
    // The process instance, made on first use and kept for the life of the process.
    static SystemPip &instance();

    // Whether a system picture-in-picture window can be entered.
    static QCoro::Task<bool> checkSupport();
    // Asks the system to show `source` (a URL or path) in its window;
    // `aspectRatio` is the video's width over its height. True once entered.
    static QCoro::Task<bool> enter(bool isPlaying, QString source, double aspectRatio);
    // Tells the system window whether the video plays now.
    static QCoro::Task<> updatePlayState(bool isPlaying);

    static bool isInitialized() { return s_initialized; }

signals:
    // What the system window did (entered, left, failed).
    void events(const SystemPipEvent &event);
    // The system window's play/pause button was pressed.
    void togglePlayPauseRequests();

private:
    SystemPip() = default;

    static QCoro::Task<> ensureInitialized();

    static inline bool s_initialized = false;
    // Nothing on the Linux desktops sets it: there is no system window to enter.
    static inline bool s_supported = false;
};
