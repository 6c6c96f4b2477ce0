#include "shared/pages/qr_scan_controller.h"

#include "core/navigation/custom_navigator.h"
#include "core/utils/background_task.h"
#include "core/utils/logger.h"
#include "core/utils/permission_manager.h"
#include "core/utils/qr_code_service.h"
#include "core/utils/qr_image_decoder.h"

#include <QVideoFrame>

#include <functional>

using namespace Qt::StringLiterals;

namespace {
const auto kQRScanTag = u"QRScanPage"_s;
}

QRScanController::QRScanController(QQuickItem *parent)
    : QQuickItem(parent)
{
}

QRScanController::~QRScanController() = default;

void QRScanController::setVideoSink(QVideoSink *sink)
{
    if (m_videoSink == sink) return;
    if (m_videoSink) disconnect(m_videoSink, nullptr, this, nullptr);
    m_videoSink = sink;
    if (m_videoSink) connect(m_videoSink, &QVideoSink::videoFrameChanged, this, &QRScanController::handleFrame);
    emit videoSinkChanged();
}

void QRScanController::componentComplete()
{
    QQuickItem::componentComplete();
    // Asked once the page stands in its navigator: a refusal pops it.
    QMetaObject::invokeMethod(
        this, [this] { QCoro::connect(askForCamera(this), this, [] {}); }, Qt::QueuedConnection);
}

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
    self->m_cameraAllowed = true;
    emit self->cameraAllowedChanged();
}

void QRScanController::handleFrame(const QVideoFrame &frame)
{
    if (!m_canScan || m_reading || !frame.isValid()) return;
    handleImage(frame.toImage());
}

void QRScanController::handleImage(const QImage &image)
{
    if (!m_canScan || m_reading || image.isNull()) return;
    m_reading = true;
    QCoro::connect(readCodes(this, image), this, [] {});
}

QCoro::Task<> QRScanController::readCodes(QPointer<QRScanController> self, QImage image)
{
    QStringList texts;
    // Named, not built inside the co_await: GCC 12 destroys such a temporary twice.
    std::function<QStringList()> decode = [image = std::move(image)] { return decodeQrCodes(image); };
    try {
        texts = co_await runInBackground(std::move(decode));
    } catch (const std::exception &error) {
        Logger::warning(u"frame not read: "_s + QString::fromUtf8(error.what()), kQRScanTag);
    }
    if (!self) co_return;
    self->m_reading = false;
    self->handleCapture(texts);
}

void QRScanController::handleCapture(const QStringList &texts)
{
    if (!m_canScan || texts.isEmpty()) return;
    m_canScan = false;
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
    if (!self || !text) co_return;
    context = self.data();
    QCoro::Task<bool> handled = QRCodeService::instance().handleQRCode(context, *text);
    co_await std::move(handled);
}
