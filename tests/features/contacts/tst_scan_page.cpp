#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/app_routes.h"
#include "core/utils/permission_manager.h"
#include "core/utils/qr_code_service.h"
#include "fake_open_file_dialog.h"
#include "fake_permission_service.h"
#include "features/contacts/contact_detail_controller.h"
#include "features/contacts/scan_page_controller.h"
#include "home_session_fixture.h"
#include "page_access.h"
#include "platform/picture_frame_source.h"
#include "platform/qr_frame_scanner.h"
#include "qr_pictures.h"
#include "quick_item_lookup.h"
#include "snack_bar_recorder.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The scanner page on "/scan" over the fake server, with the camera
// stand-in showing generated codes: one result dialog per taken code,
// nothing decoded while it is open, "继续扫描" and "确定", the application's
// codes, a refused camera, the picture action, and how a screen reader
// finds the page.
class TestScanPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void aForeignCodeGivesOneDialogUntilScanningGoesOn();
    void onlyTheFirstCodeWithATextIsTaken();
    void confirmingHandsTheTextToTheOpener();
    void aUserCodeOpensTheUsersPage();
    void anUnknownAppCodeLeavesThePageInert();
    void aRefusedCameraClosesThePage();
    void thePictureAction_data();
    void thePictureAction();

private:
    // Signs in and opens "/scan"; true once its scanner reads the stand-in.
    bool openPage();
    QQuickItem *content() const { return m_f->scene.window()->contentItem(); }
    QList<QQuickItem *> dialogs() const;
    // The title of the dialog shown.
    QString dialogTitle() const;
    PictureFrameSource *camera() const;
    // The button a screen reader reads out as `name`.
    QQuickItem *spokenButton(const QString &name) const;
    void saveShot(const QString &name) const;

    QTemporaryDir m_settingsDir;
    QTemporaryDir m_pictures;
    std::unique_ptr<HomeSessionFixture> m_f;
    std::unique_ptr<SnackBarRecorder> m_snacks;
    std::shared_ptr<FakeOpenFileDialog> m_picker;
    std::unique_ptr<QRCodeService> m_qr;
    QPointer<ScanPageController> m_controller;
    // What the page closed with, once it has.
    std::optional<QVariant> m_result;
};

void TestScanPage::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_scan_page"_s);
    QSettings().setValue(QLatin1String(CameraFrameSource::kSourceSetting), u"test"_s);
}

void TestScanPage::cleanup()
{
    ScanPageController::setQRCodeServiceForTesting(nullptr);
    ScanPageController::setPermissionManagerForTesting(nullptr);
    m_snacks.reset();
    m_f.reset();
    m_qr.reset();
    m_result.reset();
}

bool TestScanPage::openPage()
{
    m_f = std::make_unique<HomeSessionFixture>();
    if (!m_f->start()) return false;
    m_f->scene.window()->resize(480, 800);
    m_f->contactRoutes.addUser({{u"objectId"_s, u"u-stranger"_s},
                                {u"nickname"_s, u"张三"_s},
                                {u"avatar"_s, QString()},
                                {u"phone"_s, u"13700000000"_s}});
    m_f->signIn();
    m_picker = std::make_shared<FakeOpenFileDialog>();
    m_qr = std::make_unique<QRCodeService>(m_picker);
    ScanPageController::setQRCodeServiceForTesting(m_qr.get());
    m_snacks = std::make_unique<SnackBarRecorder>(m_f->scene.window());
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::scan()), m_f->scene.window(),
                   [this](const QVariant &result) { m_result = result; });
    if (!QTest::qWaitFor([&] { return (m_controller = m_f->homePage()->findChild<ScanPageController *>()); },
                         30'000))
        return false;
    return QTest::qWaitFor([&] { return m_controller && m_controller->scannerReady() && camera(); });
}

QList<QQuickItem *> TestScanPage::dialogs() const
{
    QList<QQuickItem *> shown;
    for (QQuickItem *item : itemsNamed(content(), u"dialogContent"_s))
        if (item->isVisible()) shown.append(item);
    return shown;
}

QString TestScanPage::dialogTitle() const
{
    for (QQuickItem *item = dialogs().value(0); item; item = item->parentItem())
        if (item->property("title").isValid()) return item->property("title").toString();
    return {};
}

PictureFrameSource *TestScanPage::camera() const
{
    if (!m_controller || !m_controller->scanner()) return nullptr;
    return qobject_cast<PictureFrameSource *>(m_controller->scanner()->source());
}

QQuickItem *TestScanPage::spokenButton(const QString &name) const
{
    QAccessible::setActive(true);
    const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    QList<QQuickItem *> pending{content()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        pending.append(item->childItems());
        if (!item->isVisible()) continue;
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(item);
        if (node && node->role() == QAccessible::Button && node->text(QAccessible::Name) == name) return item;
    }
    return nullptr;
}

void TestScanPage::saveShot(const QString &name) const
{
    const QString shots = QDir::temp().filePath(u"brevant-contacts-screens"_s);
    QDir().mkpath(shots);
    QVERIFY(m_f->scene.window()->grabWindow().save(QDir(shots).filePath(name)));
}

// A foreign code held for 3 s: one dialog, nothing decoded while it is
// open; "继续扫描" scans again and the same code gives a second dialog.
void TestScanPage::aForeignCodeGivesOneDialogUntilScanningGoesOn()
{
    QVERIFY(openPage());
    QTRY_VERIFY(!CustomNavigator::of().navigatorState()->stackView()->property("busy").toBool());
    // The page as a screen reader finds it, and the test pattern under the frame.
    QTRY_VERIFY(camera()->framesDelivered() > 2);
    QVERIFY(PageAccess::names(m_f->scene.window(), u"从相册选择"_s));
    QVERIFY(PageAccess::names(m_f->scene.window(), u"扫描框"_s));
    QVERIFY(PageAccess::names(m_f->scene.window(), u"将二维码放入框内，即可自动扫描"_s));
    QQuickItem *frame = itemNamed(content(), u"scanFrame"_s);
    QVERIFY(frame && frame->isVisible());
    QCOMPARE(frame->width(), 240.0);
    QCOMPARE(frame->height(), 240.0);
    QVERIFY(!itemNamed(content(), u"scanSpinner"_s)->isVisible());
    QTest::qWait(300);
    saveShot(u"scan-pattern.png"_s);

    camera()->setPicture(qrPicture(u"https://example.org/card"_s, false));
    QTRY_COMPARE(dialogs().size(), 1);
    QCOMPARE(dialogs().first()->property("text").toString(), u"https://example.org/card"_s);
    QCOMPARE(dialogTitle(), u"扫描结果"_s);
    QCOMPARE(itemNamed(content(), u"cancelButton"_s)->property("text").toString(), u"继续扫描"_s);
    QCOMPARE(itemNamed(content(), u"confirmButton"_s)->property("text").toString(), u"确定"_s);
    QVERIFY(!m_controller->accepting());
    QTest::qWait(300); // a frame that was being read when the code was taken
    const int decoded = m_controller->scanner()->decodeCount();
    const int delivered = camera()->framesDelivered();
    for (int i = 0; i < 30; ++i) {
        QTest::qWait(100);
        QCOMPARE(dialogs().size(), 1);
    }
    QVERIFY(camera()->framesDelivered() > delivered + 20);
    QCOMPARE(m_controller->scanner()->decodeCount(), decoded);
    saveShot(u"scan-dialog.png"_s);

    // Scanning goes on: the dialog closes and the same code, still in view,
    // gives a new one.
    QPointer<QQuickItem> shown = dialogs().first();
    PageAccess::press(itemNamed(content(), u"cancelButton"_s));
    QTRY_VERIFY(!shown);
    QTRY_COMPARE(dialogs().size(), 1);
    QCOMPARE(dialogs().first()->property("text").toString(), u"https://example.org/card"_s);
    QCOMPARE(m_f->routeNames().constLast(), AppRoutes::scan());
    QVERIFY(!m_result);

    // Escape scans again too.
    shown = dialogs().first();
    QTest::keyClick(m_f->scene.window(), Qt::Key_Escape);
    QTRY_VERIFY(!shown);
    QTRY_COMPARE(dialogs().size(), 1);
    QVERIFY(m_f->server.requestsTo(u"user/search"_s).isEmpty());
}

// A detection whose first code has no text is dropped, even when a later
// code has one; of several codes only the first is taken.
void TestScanPage::onlyTheFirstCodeWithATextIsTaken()
{
    QVERIFY(openPage());
    m_controller->handleDetection({});
    m_controller->handleDetection({QString(), u"second"_s});
    QVERIFY(m_controller->accepting());
    QTest::qWait(300);
    QVERIFY(dialogs().isEmpty());
    m_controller->handleDetection({u"first"_s, u"second"_s});
    QVERIFY(!m_controller->accepting());
    m_controller->handleDetection({u"third"_s});
    QTRY_COMPARE(dialogs().size(), 1);
    QCOMPARE(dialogs().first()->property("text").toString(), u"first"_s);
    QTest::qWait(300);
    QCOMPARE(dialogs().size(), 1);
}

void TestScanPage::confirmingHandsTheTextToTheOpener()
{
    QVERIFY(openPage());
    camera()->setPicture(qrPicture(u"WIFI:S:office;;"_s, false));
    QTRY_COMPARE(dialogs().size(), 1);
    PageAccess::press(itemNamed(content(), u"confirmButton"_s));
    QTRY_VERIFY(m_result.has_value());
    QCOMPARE(m_result->toString(), u"WIFI:S:office;;"_s);
    QTRY_VERIFY(!m_f->routeNames().contains(AppRoutes::scan()));
}

// The service acts: the scanner gives way to the user's contact page.
void TestScanPage::aUserCodeOpensTheUsersPage()
{
    QVERIFY(openPage());
    m_f->server.clearRequests();
    camera()->setPicture(qrPicture(u"brevant:user:u-stranger"_s, false));
    QTRY_COMPARE_WITH_TIMEOUT(m_f->routeNames().constLast(), AppRoutes::contactDetail(), 10'000);
    QVERIFY(!m_f->routeNames().contains(AppRoutes::scan()));
    QCOMPARE(m_f->server.requestsTo(u"user/search"_s).size(), 1);
    auto *card = m_f->homePage()->findChild<ContactDetailController *>(u"contactDetailController"_s);
    QVERIFY(card);
    QCOMPARE(card->userId(), u"u-stranger"_s);
    QVERIFY(dialogs().isEmpty());
}

// The handler reports the unknown type; the page stays and reads nothing more.
void TestScanPage::anUnknownAppCodeLeavesThePageInert()
{
    QVERIFY(openPage());
    camera()->setPicture(qrPicture(u"brevant:x:1"_s, false));
    QTRY_VERIFY(m_snacks->messages().contains(u"未知的二维码类型: x"_s));
    QTest::qWait(300);
    const int decoded = m_controller->scanner()->decodeCount();
    camera()->setPicture(qrPicture(u"https://example.org/later"_s, false));
    QTest::qWait(500);
    QCOMPARE(m_controller->scanner()->decodeCount(), decoded);
    QVERIFY(!m_controller->accepting());
    QVERIFY(dialogs().isEmpty());
    QCOMPARE(m_f->routeNames().constLast(), AppRoutes::scan());
}

// No camera: the page closes without a result and makes no scanner.
void TestScanPage::aRefusedCameraClosesThePage()
{
    auto permissions = std::make_shared<FakePermissionService>();
    permissions->statuses[Permission::camera] = PermissionStatus::permanentlyDenied;
    PermissionManager refusing(permissions);
    ScanPageController::setPermissionManagerForTesting(&refusing);
    m_f = std::make_unique<HomeSessionFixture>();
    QVERIFY(m_f->start());
    m_f->signIn();
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::scan()), m_f->scene.window(),
                   [this](const QVariant &result) { m_result = result; });
    QTRY_VERIFY_WITH_TIMEOUT(m_result.has_value(), 30'000);
    QVERIFY(!m_result->isValid());
    QVERIFY(!m_f->routeNames().contains(AppRoutes::scan()));
    QVERIFY(m_f->homePage()->findChildren<QRFrameScanner *>().isEmpty());
}

void TestScanPage::thePictureAction_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("snacks");
    QTest::newRow("a foreign code") << u"https://example.org/pic"_s << QStringList{};
    QTest::newRow("no code") << QString() << QStringList{u"未在图片中识别到二维码"_s};
}

// A picture's text goes to the service alone: a foreign one shows nothing,
// and the scanner keeps reading.
void TestScanPage::thePictureAction()
{
    QFETCH(QString, code);
    QFETCH(QStringList, snacks);
    QVERIFY(openPage());
    QTRY_VERIFY(!CustomNavigator::of().navigatorState()->stackView()->property("busy").toBool());
    QImage plain(200, 200, QImage::Format_RGB32);
    plain.fill(Qt::white);
    const QString picture = m_pictures.filePath(u"picked.png"_s);
    QVERIFY((code.isEmpty() ? plain : qrPicture(code)).save(picture));
    m_picker->answer = picture;

    // Pressed the way a screen reader presses it.
    QQuickItem *action = spokenButton(u"从相册选择"_s);
    QVERIFY(action);
    PageAccess::press(action);
    QTRY_COMPARE(m_picker->picks.size(), 1);
    QTest::qWait(500);
    QCOMPARE(m_snacks->messages(), snacks);
    QVERIFY(dialogs().isEmpty());
    QVERIFY(m_controller->accepting());
    QCOMPARE(m_f->routeNames().constLast(), AppRoutes::scan());
}

BREVANT_TEST_MAIN(TestScanPage)
#include "tst_scan_page.moc"
