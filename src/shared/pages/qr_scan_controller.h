#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <QVideoSink>

class QRFrameScanner;

// The scanner page's state: it asks for the camera as the page opens (and
// closes the page when refused), scans the view's frames and hands the
// texts of the first detection to the QR service; later ones are not even
// decoded. It also reads a code from a picture file.
class QRScanController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool cameraAllowed READ cameraAllowed NOTIFY cameraAllowedChanged)
    Q_PROPERTY(bool canScan READ canScan NOTIFY canScanChanged)
    // The live view's sink: the scanner's camera source fills it.
    Q_PROPERTY(QVideoSink *videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)

public:
    static constexpr auto kCameraPurpose = "用于扫描二维码，添加好友或加入群聊";

    explicit QRScanController(QQuickItem *parent = nullptr);
    ~QRScanController() override;

    bool cameraAllowed() const { return m_cameraAllowed; }
    bool canScan() const { return m_canScan; }
    QVideoSink *videoSink() const { return m_videoSink; }
    void setVideoSink(QVideoSink *sink);

    // Made once the camera may be used.
    QRFrameScanner *frameScanner() const { return m_scanner; }

    // The upload action: a code read from a picture the user picks.
    Q_INVOKABLE void pickFromFile();

signals:
    void cameraAllowedChanged();
    void canScanChanged();
    void videoSinkChanged();

protected:
    void componentComplete() override;

private:
    static QCoro::Task<> askForCamera(QPointer<QRScanController> self);
    static QCoro::Task<> pickAndHandle(QPointer<QRScanController> self);
    void handleCapture(const QStringList &texts);

    bool m_cameraAllowed = false;
    bool m_canScan = true;
    QRFrameScanner *m_scanner = nullptr;
    QPointer<QVideoSink> m_videoSink;
};
