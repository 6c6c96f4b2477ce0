/*
 * Takes a scanner page from the camera permission through detection to the handling of one text at
 * a time. A granted permission creates the frame scanner, whose detections reach handleDetection;
 * that turns accepting off and passes the first text to handleText. From there scanning stays off,
 * the page pops with the text, or accepting is turned on again. A text from a picked image takes a
 * separate path that leaves accepting as it is. The coroutines are static and take a QPointer,
 * because the page can be destroyed during any wait.
 */
#include "features/contacts/scan_page_controller.h"

#include "core/navigation/custom_navigator.h"
#include "core/utils/permission_manager.h"
#include "core/utils/qr_code_service.h"
#include "platform/qr_frame_scanner.h"
#include "shared/utils/dialog_utils.h"

#include <QVideoSink>

using namespace Qt::StringLiterals;

QRCodeService *ScanPageController::s_testQRCodeService = nullptr;
PermissionManager *ScanPageController::s_testPermissionManager = nullptr;

ScanPageController::ScanPageController(QQuickItem *parent)
    : QQuickItem(parent)
{
}

ScanPageController::~ScanPageController() = default;

void ScanPageController::setQRCodeServiceForTesting(QRCodeService *service)
{
    // Kept without ownership and shared by all controllers, so the service must outlive its use;
    // null goes back to QRCodeService::instance().
    s_testQRCodeService = service;
}

void ScanPageController::setPermissionManagerForTesting(PermissionManager *manager)
{
    s_testPermissionManager = manager;
}

QRCodeService &ScanPageController::qrCodeService()
{
    return s_testQRCodeService ? *s_testQRCodeService : QRCodeService::instance();
}

PermissionManager &ScanPageController::permissionManager()
{
    return s_testPermissionManager ? *s_testPermissionManager : PermissionManager::instance();
}

void ScanPageController::setVideoSink(QVideoSink *sink)
{
    if (m_videoSink == sink) return;
    m_videoSink = sink;
    emit videoSinkChanged();
}

void ScanPageController::componentComplete()
{
    QQuickItem::componentComplete();
    // Asked once the page stands in its navigator: a refusal pops it.
    QMetaObject::invokeMethod(
        this, [this] { QCoro::connect(requestCameraPermission(this), this, [] {}); }, Qt::QueuedConnection);
}

QCoro::Task<> ScanPageController::requestCameraPermission(QPointer<ScanPageController> self)
{
    if (!self) co_return;
    // Arguments named first: GCC 12 mishandles temporaries built inside a co_await.
    QString purpose = QString::fromUtf8(kCameraPurpose);
    QQuickItem *context = self.data();
    QCoro::Task<bool> asked = permissionManager().requestCameraPermission(context, std::move(purpose));
    const bool allowed = co_await std::move(asked);
    // The page may have been destroyed while the user was deciding, so the guard is tested before
    // any member is touched.
    if (!self) co_return;
    if (!allowed) {
        // The pop names no page, so it is made only while this one still stands in a window.
        if (self->isShown()) CustomNavigator::of().pop();
        co_return;
    }
    self->m_scanner = new QRFrameScanner(self->m_videoSink, self.data());
    // setAccepting skips the scanner while there is none, so a new scanner has to be given the
    // current state here.
    self->m_scanner->setAccepting(self->m_accepting);
    connect(self->m_scanner, &QRFrameScanner::detected, self.data(), &ScanPageController::handleDetection);
    emit self->scannerReadyChanged();
}

void ScanPageController::setAccepting(bool accepting)
{
    // The scanner is told even when the value is unchanged; only the signal is limited to real
    // changes.
    if (m_scanner) m_scanner->setAccepting(accepting);
    if (m_accepting == accepting) return;
    m_accepting = accepting;
    emit acceptingChanged();
}

void ScanPageController::handleDetection(const QStringList &codes)
{
    if (!m_accepting) return;
    // Only the first code is looked at: a detection of "" and "abc" is dropped whole, and scanning
    // goes on.
    if (codes.isEmpty() || codes.first().isEmpty()) return;
    // Cleared before anything is awaited: the detections that keep coming
    // while this text is handled are dropped.
    setAccepting(false);
    // The coroutine takes the text by value, so its copy outlives the list, which is only borrowed
    // for this call.
    QCoro::connect(handleText(this, codes.first()), this, [] {});
}

QCoro::Task<> ScanPageController::handleText(QPointer<ScanPageController> self, QString text)
{
    QQuickItem *context = self.data();
    QCoro::Task<bool> handling = qrCodeService().handleQRCode(context, text);
    const bool handled = co_await std::move(handling);
    // The service acted (or reported its error): scanning stays off.
    if (!self || handled || !self->isShown()) co_return;

    ConfirmDialogOptions options;
    options.cancelText = u"继续扫描"_s;
    options.confirmText = u"确定"_s;
    context = self.data();
    QString title = u"扫描结果"_s;
    QCoro::Task<std::optional<bool>> asking = DialogUtils::showConfirm(context, title, text, options);
    const std::optional<bool> confirmed = co_await std::move(asking);
    if (!self || !self->isShown()) co_return;
    // An empty optional compares unequal to true, so a dialog that ends without an answer resumes
    // scanning just as a false one does.
    if (confirmed == true) {
        CustomNavigator::of().pop(text);
        co_return;
    }
    self->setAccepting(true);
}

void ScanPageController::pickImageFromFile()
{
    QCoro::connect(pickAndHandle(this), this, [] {});
}

QCoro::Task<> ScanPageController::pickAndHandle(QPointer<ScanPageController> self)
{
    if (!self) co_return;
    QQuickItem *context = self.data();
    QCoro::Task<std::optional<QString>> picked = qrCodeService().pickImageForQRCode(context);
    const std::optional<QString> text = co_await std::move(picked);
    if (!self || !text) co_return;
    context = self.data();
    // What it answers is not used: a foreign text shows nothing here.
    QCoro::Task<bool> handled = qrCodeService().handleQRCode(context, *text);
    co_await std::move(handled);
}
