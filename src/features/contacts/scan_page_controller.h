#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class PermissionManager;
class QRCodeService;
class QRFrameScanner;
#include <QVideoSink>

// The state of the scanner page: asks for the camera as the page opens
// (closing the page when refused), then scans the view's frames. The first
// code of a detection is taken, and nothing more until the user asks to
// scan again: the QR service acts on the application's codes; any other
// text is shown in a dialog whose confirmation closes the page with it.
class ScanPageController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The camera view's sink: the scanner's source fills it.
    Q_PROPERTY(QVideoSink *videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
    Q_PROPERTY(bool scannerReady READ scannerReady NOTIFY scannerReadyChanged)
    Q_PROPERTY(bool accepting READ accepting NOTIFY acceptingChanged)

public:
    static constexpr auto kCameraPurpose = "用于扫描二维码，添加好友或加入群聊";

    explicit ScanPageController(QQuickItem *parent = nullptr);
    ~ScanPageController() override;

    QVideoSink *videoSink() const { return m_videoSink; }
    void setVideoSink(QVideoSink *sink);
    bool scannerReady() const { return m_scanner != nullptr; }
    bool accepting() const { return m_accepting; }
    QRFrameScanner *scanner() const { return m_scanner; }

    // One detection of the scanner: the raw texts of its codes.
    void handleDetection(const QStringList &codes);
    // The app-bar action: a code read from a picture the user picks.
    Q_INVOKABLE void pickImageFromFile();

    // The services the page uses (tests: over their own picker and
    // permissions); none: the application's instances.
    static void setQRCodeServiceForTesting(QRCodeService *service);
    static void setPermissionManagerForTesting(PermissionManager *manager);

signals:
    void videoSinkChanged();
    void scannerReadyChanged();
    void acceptingChanged();

protected:
    void componentComplete() override;

private:
    static QRCodeService &qrCodeService();
    static PermissionManager &permissionManager();
    static QCoro::Task<> requestCameraPermission(QPointer<ScanPageController> self);
    static QCoro::Task<> handleText(QPointer<ScanPageController> self, QString text);
    static QCoro::Task<> pickAndHandle(QPointer<ScanPageController> self);
    bool isShown() const { return window() != nullptr; }
    void setAccepting(bool accepting);

    QPointer<QVideoSink> m_videoSink;
    QRFrameScanner *m_scanner = nullptr;
    bool m_accepting = true;

    static QRCodeService *s_testQRCodeService;
    static PermissionManager *s_testPermissionManager;
};
