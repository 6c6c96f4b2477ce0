/*
 * Drives a scanner page through camera permission, frame scanning and handing texts to
 * QRCodeService. Permission is requested after the component completes, and the frame scanner
 * exists only once it is granted; its detections then arrive in handleCapture(). Picking a picture
 * is a separate path that doesn't use the frame scanner and leaves canScan alone.
 */
#include "shared/pages/qr_scan_controller.h"

#include "core/navigation/custom_navigator.h"
#include "core/utils/permission_manager.h"
#include "core/utils/qr_code_service.h"
#include "platform/qr_frame_scanner.h"

QRScanController::QRScanController(QQuickItem *parent)
    : QQuickItem(parent)
{
}

QRScanController::~QRScanController() = default;

void QRScanController::setVideoSink(QVideoSink *sink)
{
    if (m_videoSink == sink) return;
    m_videoSink = sink;
    emit videoSinkChanged();
}

void QRScanController::componentComplete()
{
    QQuickItem::componentComplete();
    // Asked once the page stands in its navigator: a refusal pops it.
    QMetaObject::invokeMethod(
        this, [this] { QCoro::connect(askForCamera(this), this, [] {}); }, Qt::QueuedConnection);
}

// Static with a QPointer, since the page can be destroyed while the permission request is pending;
// self is checked again after the wait.
QCoro::Task<> QRScanController::askForCamera(QPointer<QRScanController> self)
{
    // Arguments named first: GCC 12 mishandles temporaries built inside a co_await.
    QString purpose = QString::fromUtf8(kCameraPurpose);
    QQuickItem *context = self.data();
    QCoro::Task<bool> asked = PermissionManager::instance().requestCameraPermission(context, std::move(purpose));
    const bool allowed = co_await std::move(asked);
    if (!self) co_return;
    if (!allowed) {
        CustomNavigator::of().pop();
        co_return;
    }
    // The sink is read once, here, so the view has to set videoSink before permission comes
    // through.
    self->m_scanner = new QRFrameScanner(self->m_videoSink, self.data());
    connect(self->m_scanner, &QRFrameScanner::detected, self.data(), &QRScanController::handleCapture);
    self->m_cameraAllowed = true;
    emit self->cameraAllowedChanged();
}

void QRScanController::handleCapture(const QStringList &texts)
{
    if (!m_canScan || texts.isEmpty()) return;
    // Cleared before the texts are handed on and not set again in this class, so a detection
    // already on its way is dropped by the check above.
    m_canScan = false;
    if (m_scanner) m_scanner->setAccepting(false);
    emit canScanChanged();
    for (const QString &text : texts)
        QCoro::connect(QRCodeService::instance().handleQRCode(this, text), this, [](bool) {});
}

void QRScanController::pickFromFile()
{
    QCoro::connect(pickAndHandle(this), this, [] {});
}

QCoro::Task<> QRScanController::pickAndHandle(QPointer<QRScanController> self)
{
    if (!self) co_return;
    QQuickItem *context = self.data();
    QCoro::Task<std::optional<QString>> picked = QRCodeService::instance().pickImageForQRCode(context);
    const std::optional<QString> text = co_await std::move(picked);
    // The page may have closed while the picker was open; with no text the action ends silently.
    if (!self || !text) co_return;
    context = self.data();
    QCoro::Task<bool> handled = QRCodeService::instance().handleQRCode(context, *text);
    co_await std::move(handled);
}
