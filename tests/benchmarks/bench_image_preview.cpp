/*
 * Measures one large photo loading in three stages within a single scene: fitted to the window, at
 * whole resolution after a wheel notch, and in a second view opened beside the first. A local
 * server hands out the generated JPEG and counts requests, while a QML scene hosts the views and
 * exposes their pictures by object name. Each stage waits for a picture to become ready before its
 * time or memory is read, so the stages must stay in this order. The figures are printed before
 * the final checks run.
 */
#include "fake_file_routes.h"
#include "media_pictures.h"
#include "process_memory.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "session_fixture.h"
#include "shared/utils/image_network_factory.h"
#include "shared/widgets/cached_image.h"
#include "shared/widgets/image_loader.h"
#include "shared/widgets/image_sources.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace {
// Counts four bytes a pixel. Widening the width first keeps the whole product in 64 bits: 3840 ×
// 2160 gives 33,177,600 bytes, or 32,400 KiB.
qint64 benchPreviewBytes(QSize size)
{
    return qint64(size.width()) * size.height() * 4;
}
} // namespace

// The gallery's picture view over a 3840 × 2160 JPEG from the fake server in
// a 1280 × 720 window: the pixels it holds fitted (at most the view's size ×
// the device pixel ratio squared), the time to the fitted picture, the time
// to the whole resolution after one wheel notch past the fit, and the
// process's resident growth through both. A second view over the same URL
// must not ask the server again.
// Run: bench_image_preview. Build Release (the default) for figures; read the
// "bench_image_preview:" lines.
class BenchImagePreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void photoFittedThenZoomed();

private:
    // A member rather than a local of initTestCase(), because QTemporaryDir deletes its folder
    // when destroyed and the settings must outlast that function.
    QTemporaryDir m_settingsDir;
};

void BenchImagePreview::initTestCase()
{
    // The spinner's theme colour reads the process preferences: keep them out of the user's file.
    useTestSettings(m_settingsDir.path(), u"bench_image_preview"_s);
}

void BenchImagePreview::photoFittedThenZoomed()
{
    SessionFixture fixture;
    QVERIFY(fixture.start());
    FakeFileRoutes files(fixture.server);
    const QString key = u"img/photo.jpg"_s;
    const QSize photo(3840, 2160);
    const QSize viewSize(1280, 720);
    files.addFile(key, MediaPictures::photoJpeg(photo));
    ImageSources::instance().setApiService(&fixture.api);
    // A fresh folder means no earlier run can have left the photo on disk, which the request count
    // at the end relies on.
    QTemporaryDir cacheDir;
    ImageNetworkFactory network(ImageNetworkFactory::cacheFolderIn(cacheDir.path()));
    // Declared after the server, the cache folder and the network factory, so an early return from
    // a failed check destroys the scene before the things it uses.
    QmlScene scene;
    scene.setNetworkAccessManagerFactory(&network);

    // Both views take the same %3, and the Loader creates the second only once the window's
    // property turns true, keeping it out of the earlier timings.
    const QString qml = uR"(
import QtQuick
import QtQuick.Window
import Brevant
Window {
    id: window
    width: %1; height: %2; visible: true; color: "black"
    property bool second: false
    ImagePreviewWidget { objectName: "first"; anchors.fill: parent; url: "%3" }
    Loader { anchors.fill: parent; active: window.second
             sourceComponent: ImagePreviewWidget { objectName: "second"; url: "%3" } }
}
)"_s.arg(viewSize.width())
                            .arg(viewSize.height())
                            .arg(key);

    const qint64 residentBefore = ProcessMemory::statusKiB("VmRSS");
    const bool peakReset = ProcessMemory::resetPeakResident();
    QElapsedTimer elapsed;
    // Started before the load, so the fitted time also includes building the QML scene.
    elapsed.start();
    QVERIFY2(scene.load(qml), qPrintable(scene.errorString()));
    QQuickItem *first = itemNamed(scene.window()->contentItem(), u"first"_s);
    auto *fitted = qobject_cast<CachedImage *>(itemNamed(first, u"imagePreviewPicture"_s));
    auto *whole = qobject_cast<CachedImage *>(itemNamed(first, u"imagePreviewWholePicture"_s));
    QVERIFY(fitted && whole);
    QTRY_COMPARE_WITH_TIMEOUT(fitted->status(), CachedImage::Ready, 30000);
    const double fittedMs = double(elapsed.nsecsElapsed()) / 1e6;
    const qint64 residentFitted = ProcessMemory::statusKiB("VmRSS");

    const qreal dpr = scene.window()->devicePixelRatio();
    // At a ratio of 1 this is 1280 × 720 × 4 = 3,686,400 bytes (3,600 KiB); at 2 it is four times
    // that.
    const qint64 bound = qint64(viewSize.width() * dpr) * qint64(viewSize.height() * dpr) * 4;
    const qint64 heldFitted = benchPreviewBytes(fitted->decodedSize());

    const QPointF centre(viewSize.width() / 2.0, viewSize.height() / 2.0);
    elapsed.restart();
    // One pass only: a repeat would find the whole picture already loaded and time nothing.
    QBENCHMARK_ONCE
    {
        QWheelEvent notch(centre, scene.window()->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(scene.window(), &notch);
        QTRY_COMPARE_WITH_TIMEOUT(whole->status(), CachedImage::Ready, 30000);
    }
    const double wholeMs = double(elapsed.nsecsElapsed()) / 1e6;
    // Read before the second view opens, so that view's memory stays out of the peak. Without a
    // reset, VmHWM would cover the process's earlier life too, hence the fallback to the current
    // size.
    const qint64 peak = ProcessMemory::statusKiB(peakReset ? "VmHWM" : "VmRSS");

    scene.window()->setProperty("second", true);
    QQuickItem *second = nullptr;
    // The lookup is repeated until the Loader's item turns up, and the assignment keeps the item
    // found.
    QTRY_VERIFY((second = itemNamed(scene.window()->contentItem(), u"second"_s)));
    auto *secondFitted = qobject_cast<CachedImage *>(itemNamed(second, u"imagePreviewPicture"_s));
    QTRY_COMPARE(secondFitted->status(), CachedImage::Ready);

    qInfo("bench_image_preview: %dx%d JPEG in a %dx%d view at DPR %.2f: fitted picture held %lld KiB "
          "(%dx%d; bound %lld KiB), shown after %.1f ms",
          photo.width(), photo.height(), viewSize.width(), viewSize.height(), dpr, heldFitted / 1024,
          fitted->decodedSize().width(), fitted->decodedSize().height(), bound / 1024, fittedMs);
    qInfo("bench_image_preview: whole resolution after one wheel notch: %lld KiB (%dx%d), shown after %.1f ms",
          benchPreviewBytes(whole->decodedSize()) / 1024, whole->decodedSize().width(),
          whole->decodedSize().height(), wholeMs);
    qInfo("bench_image_preview: resident memory %lld KiB before, %lld KiB fitted (+%lld), peak %lld KiB zoomed "
          "(+%lld)%s; requests for the photo: %d",
          residentBefore, residentFitted, residentFitted - residentBefore, peak, peak - residentBefore,
          peakReset ? "" : " (peak not resettable: resident size after)", files.getCount(key));

    QVERIFY(heldFitted <= bound);
    QCOMPARE(whole->decodedSize(), photo);
    // One request has to cover the fitted picture, the whole one and the second view together.
    QCOMPARE(files.getCount(key), 1);
    // The views go first, while the service still exists; then the shared ImageSources drops its
    // pointer, since it outlives this function's fixture.
    scene.reset();
    ImageSources::instance().setApiService(nullptr);
}

BREVANT_TEST_MAIN(BenchImagePreview)
#include "bench_image_preview.moc"
