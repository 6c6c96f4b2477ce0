#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <optional>

// A refusal or failure of the screen-capture layer: a code ("NO_PERMISSION"
// when screen capture is not allowed) and the layer's own text, which may be
// missing.
class CaptureHostError : public std::exception
{
public:
    // Screen capture is not allowed for this program.
    static constexpr auto kNoPermission = "NO_PERMISSION";
    // The desktop portal ended the capture some other way than the user's choice.
    static constexpr auto kPortalFailed = "PORTAL_FAILED";
    // The screen could not be read, or the picked region not written.
    static constexpr auto kCaptureFailed = "CAPTURE_FAILED";

    CaptureHostError(QString code, std::optional<QString> message);

    const QString &code() const { return m_code; }
    const std::optional<QString> &message() const { return m_message; }
    // The code and the text, for a log line.
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_code;
    std::optional<QString> m_message;
    QByteArray m_what;
};

// Lets the user pick a region of the screen and choose what to do with it.
class RegionCapture
{
public:
    virtual ~RegionCapture();

    // The user's choice as a map: "action" ("send", "copy", "save" or
    // "error"), "path" (the captured PNG) and "message" (an error text), each
    // text or absent; an invalid QVariant when the user cancelled. Throws
    // CaptureHostError when the capture is refused or fails.
    virtual QCoro::Task<QVariant> captureRegion() = 0;
};
