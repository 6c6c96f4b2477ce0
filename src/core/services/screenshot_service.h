#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class RegionCapture;

// What the user chose in the capture overlay, or how the capture ended.
enum class ScreenshotAction { send, copy, save, cancel, error };

// The outcome of one region capture.
class ScreenshotResult
{
public:
    explicit ScreenshotResult(ScreenshotAction action, std::optional<QString> path = std::nullopt,
                              std::optional<QString> message = std::nullopt);

    ScreenshotAction action() const { return m_action; }
    // The captured image file.
    const std::optional<QString> &path() const { return m_path; }
    // What went wrong, for the user to read.
    const std::optional<QString> &message() const { return m_message; }

private:
    ScreenshotAction m_action;
    std::optional<QString> m_path;
    std::optional<QString> m_message;
};

// The chat screen's region screenshot: the user picks a region of the screen
// on the desktop's capture layer and chooses what to do with it. One capture
// at a time; nothing is shown from here, the result carries the outcome.
class ScreenshotService : public QObject
{
    Q_OBJECT

public:
    explicit ScreenshotService(std::shared_ptr<RegionCapture> capture, QObject *parent = nullptr);
    ~ScreenshotService() override;

    // The process instance, created on first use, over the desktop portal or
    // the client's own region picker.
    static ScreenshotService &instance();

    // A capture is running.
    bool isBusy() const { return m_busy; }

    // While a capture runs, a further call answers cancel at once. Never throws:
    // failures of the capture layer come back as the error action.
    QCoro::Task<ScreenshotResult> captureRegion();

private:
    std::shared_ptr<RegionCapture> m_capture;
    bool m_busy = false;
};
