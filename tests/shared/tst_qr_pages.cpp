#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/app_routes.h"
#include "core/services/media_save_service.h"
#include "core/utils/qr_image_decoder.h"
#include "core/utils/temp_directory.h"
#include "fake_save_file_dialog.h"
#include "file_saving_fixture.h"
#include "home_session_fixture.h"
#include "navigator_scene.h"
#include "platform/picture_frame_source.h"
#include "platform/qr_frame_scanner.h"
#include "qr_pictures.h"
#include "quick_item_lookup.h"
#include "run_task.h"
#include "shared/pages/qr_code_card_saver.h"
#include "shared/pages/qr_scan_controller.h"
#include "shared/pages/scan_area_shape.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QFileInfo>
#include <QImageReader>
#include <QQuickItem>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const auto kCardData = u"brevant:group:g-demo:u-lilei"_s;

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}
} // namespace

// The QR card and its page, saving the card, and the camera scanner: its
// frame's clear window and what it does with the codes it sees.
class TestQRPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scanWindow_data();
    void scanWindow();
    void theSavedCardIsThreeTimesItsSizeAndReadsBack();
    void theScannerActsOnItsFirstCaptureOnly();
    void aForeignFirstCaptureLeavesTheScannerDeaf();

private:
    // Signs in, opens "/qr-scan" and waits until it may use the camera; the
    // scanner's state, or none. The server's record starts empty.
    static QRScanController *openScanner(HomeSessionFixture &f);
    // The camera stand-in the scanner reads from.
    static PictureFrameSource *camera(QRScanController *scanner);

    QTemporaryDir m_settingsDir;
};

QRScanController *TestQRPages::openScanner(HomeSessionFixture &f)
{
    if (!f.start()) return nullptr;
    f.signIn();
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::qrScan()), f.homePage(), [](const QVariant &) {});
    QPointer<QRScanController> scanner;
    if (!QTest::qWaitFor([&] { return (scanner = f.homePage()->findChild<QRScanController *>()) != nullptr; }))
        return nullptr;
    if (!QTest::qWaitFor([&] { return scanner && scanner->cameraAllowed(); })) return nullptr;
    f.server.clearRequests();
    return scanner;
}

PictureFrameSource *TestQRPages::camera(QRScanController *scanner)
{
    return scanner && scanner->frameScanner() ? qobject_cast<PictureFrameSource *>(scanner->frameScanner()->source())
                                              : nullptr;
}

void TestQRPages::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_qr_pages"_s);
    QSettings().setValue(QLatin1String(CameraFrameSource::kSourceSetting), u"test"_s);
}

void TestQRPages::scanWindow_data()
{
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<QRectF>("window");
    QTest::newRow("800 × 600") << QRectF(0, 0, 800, 600) << QRectF(QPointF(80, 150), QPointF(720, 450));
    QTest::newRow("an area off the origin") << QRectF(10, 20, 400, 400) << QRectF(QPointF(90, 170), QPointF(330, 270));
}

void TestQRPages::scanWindow()
{
    QFETCH(QRectF, area);
    QFETCH(QRectF, window);

    QCOMPARE(ScanAreaShape::innerRect(area), window);
    const QPainterPath painted = ScanAreaShape::outerPath(area);
    QVERIFY(painted.contains(area.topLeft() + QPointF(5, 5)));
    QVERIFY(painted.contains(QPointF(window.left() - 5, window.center().y())));
    QVERIFY(!painted.contains(window.center()));
    QVERIFY(ScanAreaShape::innerPath(area).contains(window.center()));
    QVERIFY(!ScanAreaShape::innerPath(area).contains(area.topLeft() + QPointF(5, 5)));
}

// "/qr-code-display" shows the card; its save button writes the card alone
// at three times its size, which reads back as the code's text.
void TestQRPages::theSavedCardIsThreeTimesItsSizeAndReadsBack()
{
    FileSavingFixture f;
    QVERIFY(f.start());
    // Tall enough for the card and its button without scrolling.
    f.scene.window()->resize(800, 1000);
    auto dialog = std::make_shared<FakeSaveFileDialog>();
    QTemporaryDir out;
    dialog->answer = out.filePath(u"card.png"_s);
    MediaSaveService saving(f.chat.session.api, *f.fileManager, dialog);
    QRCodeCardSaver::setMediaSaveServiceForTesting(&saving);

    const QVariantMap arguments{{u"title"_s, u"群二维码"_s},        {u"qrData"_s, kCardData},
                                {u"name"_s, u"项目组"_s},           {u"id"_s, u"g-demo"_s},
                                {u"subtitle"_s, u"扫码加入群聊"_s}, {u"isShowId"_s, false}};
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::qrCodeDisplay(), arguments), f.page(),
                   [](const QVariant &) {});
    QQuickItem *card = nullptr;
    QTRY_VERIFY((card = itemNamed(f.scene.window()->contentItem(), u"qrCard"_s)) && card->width() > 0);
    QQuickItem *button = itemNamed(f.scene.window()->contentItem(), u"saveQRCodeButton"_s);
    QVERIFY(button);
    QVERIFY(!sceneRect(card).intersects(sceneRect(button)));

    // The page has slid into place.
    QTRY_VERIFY(!CustomNavigator::of().navigatorState()->stackView()->property("busy").toBool());
    QTest::mouseClick(f.scene.window(), Qt::LeftButton, {}, sceneRect(button).center().toPoint());
    QTRY_VERIFY(QFileInfo::exists(*dialog->answer));
    QCOMPARE(dialog->proposedNames.size(), 1);
    QVERIFY(dialog->proposedNames.first().startsWith(u"qrcode_"_s));
    QVERIFY(dialog->proposedNames.first().endsWith(u".png"_s));
    // The picture handed to the dialog lies in the private temporary folder.
    QVERIFY(QFileInfo::exists(QDir(TempDirectory::path()).filePath(dialog->proposedNames.first())));

    const QImage saved(*dialog->answer);
    QCOMPARE(saved.size(), (QSizeF(card->width(), card->height()) * 3).toSize());
    QCOMPARE(decodeQrCodes(saved), QStringList{kCardData});
    QTRY_VERIFY(f.snackBars().contains(u"success: 文件已保存到: "_s + *dialog->answer));
    QRCodeCardSaver::setMediaSaveServiceForTesting(nullptr);
}

// The first capture holding a code is acted on (a stranger's card looks the
// user up and closes the scanner); nothing after it is.
void TestQRPages::theScannerActsOnItsFirstCaptureOnly()
{
    HomeSessionFixture f;
    QPointer<QRScanController> scanner = openScanner(f);
    QVERIFY(scanner);

    QPointer<PictureFrameSource> source = camera(scanner);
    QVERIFY(source);
    source->setPicture(qrPicture(u"brevant:user:u-stranger"_s, false));
    QTRY_COMPARE(f.server.requestsTo(u"user/search"_s).size(), 1);
    QCOMPARE(f.server.requestsTo(u"user/search"_s).first().json().toObject().value(u"query"_s).toString(),
             u"u-stranger"_s);
    if (scanner) {
        QVERIFY(!scanner->canScan());
        source->setPicture(qrPicture(u"brevant:user:u-another"_s, false));
    }
    QTest::qWait(200);
    QCOMPARE(f.server.requestsTo(u"user/search"_s).size(), 1);
    // The scanner made way for the contact page.
    QTRY_VERIFY(!f.routeNames().contains(AppRoutes::qrScan()));
}

// A capture whose code is not the application's uses up the scanner: the
// page stays and reacts to nothing more.
void TestQRPages::aForeignFirstCaptureLeavesTheScannerDeaf()
{
    HomeSessionFixture f;
    QPointer<QRScanController> scanner = openScanner(f);
    QVERIFY(scanner);

    PictureFrameSource *source = camera(scanner);
    QVERIFY(source);
    source->setPicture(qrPicture(u"https://example.org/"_s, false));
    QTRY_VERIFY(!scanner->canScan());
    const int decoded = scanner->frameScanner()->decodeCount();
    source->setPicture(qrPicture(u"brevant:user:u-stranger"_s, false));
    QTest::qWait(300);
    // The frames of the stand-in keep coming; none of them is decoded.
    QCOMPARE(scanner->frameScanner()->decodeCount(), decoded);
    QVERIFY(scanner);
    QCOMPARE(f.server.requestsTo(u"user/search"_s).size(), 0);
    QCOMPARE(f.routeNames().last(), AppRoutes::qrScan());
}

BREVANT_TEST_MAIN(TestQRPages)
#include "tst_qr_pages.moc"
