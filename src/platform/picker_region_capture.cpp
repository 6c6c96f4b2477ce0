#include "platform/picker_region_capture.h"

#include "core/utils/background_task.h"
#include "core/utils/temp_directory.h"
#include "core/utils/text_error.h"
#include "platform/region_picker_controller.h"
#include "platform/save_file_dialog.h"

#include <QClipboard>
#include <QCoroSignal>
#include <QDateTime>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickWindow>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace {
const auto kRegionPickerQml = u"qrc:/Brevant/platform/RegionPickerWindow.qml"_s;
const auto kScreenImageProvider = u"brevant-region-picker"_s;

// The still picture of the screen, for the picker window's Image.
class ScreenImageProvider : public QQuickImageProvider
{
public:
    explicit ScreenImageProvider(QImage screen)
        : QQuickImageProvider(QQuickImageProvider::Image)
        , m_screen(std::move(screen))
    {
    }

    QImage requestImage(const QString &, QSize *size, const QSize &) override
    {
        if (size) *size = m_screen.size();
        return m_screen;
    }

private:
    QImage m_screen;
};

CaptureHostError captureFailure(const QString &message)
{
    return CaptureHostError(QString::fromLatin1(CaptureHostError::kCaptureFailed), message);
}

// The screen the user looks at: the one of the application's active window.
QScreen *screenUnderApp()
{
    if (QWindow *window = QGuiApplication::focusWindow()) return window->screen();
    return QGuiApplication::primaryScreen();
}

// Throws TextError when the QML cannot be built.
std::unique_ptr<QQuickWindow> openPickerWindow(QQmlEngine &engine, RegionPickerController &controller, QScreen *screen)
{
    QQmlComponent component(&engine, QUrl(kRegionPickerQml));
    std::unique_ptr<QObject> made(
        component.createWithInitialProperties({{u"controller"_s, QVariant::fromValue(&controller)}}));
    auto *window = qobject_cast<QQuickWindow *>(made.get());
    if (!window) throw TextError(u"the region picker cannot be shown: "_s + component.errorString());
    made.release();
    window->setScreen(screen);
    window->setGeometry(screen->geometry());
    window->showFullScreen();
    window->requestActivate();
    return std::unique_ptr<QQuickWindow>(window);
}

// A plain function, not a coroutine: GCC 12 destroys a lambda passed straight
// into a call inside a coroutine twice.
QCoro::Task<> writePng(QImage image, QString path)
{
    return runInBackground([image = std::move(image), path = std::move(path)] {
        if (!image.save(path, "PNG")) throw captureFailure(u"截图无法写入 "_s + path);
    });
}

QString newCapturePath()
{
    try {
        return TempDirectory::path() + u"/screenshot_"_s + QString::number(QDateTime::currentMSecsSinceEpoch()) +
               u".png"_s;
    } catch (const TextError &error) {
        throw captureFailure(error.message());
    }
}

// The reply's "action" for a choice that uses the picture.
QString actionName(RegionPickerController::Choice choice)
{
    switch (choice) {
    case RegionPickerController::Choice::copy:
        return u"copy"_s;
    case RegionPickerController::Choice::save:
        return u"save"_s;
    default:
        return u"send"_s;
    }
}
} // namespace

PickerRegionCapture::PickerRegionCapture(std::shared_ptr<SaveFileDialog> saveDialog, QObject *parent)
    : QObject(parent)
    , m_saveDialog(std::move(saveDialog))
{
}

PickerRegionCapture::~PickerRegionCapture() = default;

QCoro::Task<QVariant> PickerRegionCapture::captureRegion()
{
    QScreen *screen = screenUnderApp();
    if (!screen) throw captureFailure(u"没有可截取的屏幕"_s);
    // Taken before the picker shows, so that it is not in the picture.
    const QImage picture = screen->grabWindow(0).toImage();
    if (picture.isNull()) throw captureFailure(u"无法读取屏幕内容"_s);
    const std::shared_ptr<SaveFileDialog> saveDialog = m_saveDialog;

    std::optional<RegionPickerController::Choice> choice;
    QImage region;
    {
        RegionPickerController controller(picture, u"image://"_s + kScreenImageProvider + u"/screen"_s);
        // An engine of the picker's own, gone with its window.
        QQmlEngine engine;
        engine.addImportPath(u"qrc:/"_s);
        engine.addImageProvider(kScreenImageProvider, new ScreenImageProvider(picture));
        const std::unique_ptr<QQuickWindow> window = openPickerWindow(engine, controller, screen);
        emit pickerShown(window.get());
        // Nothing of this object is touched after this wait: the user may take
        // long. qCoro resumes through a queued connection, so the QML handler
        // that chose has returned before its window and engine go.
        if (!controller.choice()) co_await qCoro(&controller, &RegionPickerController::finished);
        choice = controller.choice();
        region = controller.selectedImage();
    }

    if (*choice == RegionPickerController::Choice::cancel) co_return QVariant();
    if (*choice == RegionPickerController::Choice::copy) QGuiApplication::clipboard()->setImage(region);
    std::optional<QString> path;
    if (*choice == RegionPickerController::Choice::save) {
        const QString proposed = u"截图_"_s + QDateTime::currentDateTime().toString(u"yyyyMMdd_HHmmss"_s) + u".png"_s;
        auto asked = saveDialog->pickSavePath(proposed);
        path = co_await asked;
        if (!path) co_return QVariant();
    } else {
        path = newCapturePath();
    }
    auto written = writePng(region, *path);
    co_await written;
    co_return QVariantMap{{u"action"_s, actionName(*choice)}, {u"path"_s, *path}};
}
