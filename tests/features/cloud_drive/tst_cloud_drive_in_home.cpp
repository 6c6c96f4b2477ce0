#include "app/home_page_controller.h"
#include "core/navigation/root_stack.h"
#include "fake_cloud_drive_routes.h"
#include "fake_file_routes.h"
#include "features/cloud_drive/cloud_drive_page_state.h"
#include "features/cloud_drive/cloud_file_list_model.h"
#include "features/cloud_drive/cloud_file_list_state.h"
#include "home_session_fixture.h"
#include "media_pictures.h"
#include "quick_item_lookup.h"
#include "shared/widgets/image_sources.h"
#include "test_registry.h"

#include <QAccessible>
#include <QDir>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

// The drive tab of a signed-in home page, in its narrow layout (the page over
// the window, the tab bar floating below) and its wide one (the page in the
// list panel): its listing over the fake server's drive, the add button and
// the listing's end clear of the tab bar, what assistive technology reads,
// and a screenshot of each.
class TestCloudDriveInHome : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void theDriveTabInEachLayout_data();
    void theDriveTabInEachLayout();

private:
    std::unique_ptr<HomeSessionFixture> m_f;
    std::unique_ptr<FakeFileRoutes> m_files;
    std::unique_ptr<FakeCloudDriveRoutes> m_drive;
};

void TestCloudDriveInHome::cleanup()
{
    ImageSources::instance().setApiService(nullptr);
    CloudDrivePageState::setApiServiceForTesting(nullptr);
    CloudFileListState::setApiServiceForTesting(nullptr);
    m_drive.reset();
    m_files.reset();
    m_f.reset();
    HomePageController::setManagerFactoryForTesting({});
}

void TestCloudDriveInHome::theDriveTabInEachLayout_data()
{
    QTest::addColumn<QSize>("windowSize");
    QTest::addColumn<bool>("wide");
    QTest::newRow("narrow") << QSize(420, 820) << false;
    QTest::newRow("wide") << QSize(1100, 760) << true;
}

void TestCloudDriveInHome::theDriveTabInEachLayout()
{
    QFETCH(QSize, windowSize);
    QFETCH(bool, wide);
    m_f = std::make_unique<HomeSessionFixture>();
    m_files = std::make_unique<FakeFileRoutes>(m_f->server);
    m_drive = std::make_unique<FakeCloudDriveRoutes>(m_f->server, *m_files);
    QVERIFY(m_f->start());
    m_f->scene.window()->resize(windowSize);
    const QString me = m_f->signIn().session.userId;
    // The drive's page and list over this session.
    ImageSources::instance().setApiService(&m_f->session.session.api);
    CloudDrivePageState::setApiServiceForTesting(&m_f->session.session.api);
    CloudFileListState::setApiServiceForTesting(&m_f->session.session.api);
    const QString pictureId = m_drive->addFile(me, u"海边.png"_s, MediaPictures::png({64, 64}, QColor(40, 140, 200)));
    const QString pictureUrl = m_drive->entry(me, pictureId)->value("url"_L1).toString();
    m_drive->addFolder(me, u"项目资料"_s);
    m_drive->addFolder(me, u"合同"_s, {}, {{u"isStarred"_s, true}});
    m_drive->addFile(me, u"周报.docx"_s, "w", {}, {{u"fileSize"_s, 48'000}});
    m_drive->addFile(me, u"发布会.mp4"_s, "v", {}, {{u"thumbnailUrl"_s, pictureUrl}, {u"fileSize"_s, 9 << 20}});
    m_drive->addFile(me, u"归档.zip"_s, "z", {}, {{u"fileSize"_s, 3 << 20}});
    for (int i = 1; i <= 6; ++i) m_drive->addFile(me, u"记录 %1.txt"_s.arg(i), "t");
    m_f->useManagerForHomePages();
    QVERIFY(replaceRootStack(u"/home"_s, {}, m_f->scene.window()));
    HomePageController *home = nullptr;
    QTRY_VERIFY((home = m_f->homePage() ? m_f->homePage()->findChild<HomePageController *>() : nullptr));
    QTRY_COMPARE(home->wideLayoutActive(), wide);

    home->onNavTap(2);
    QQuickItem *list = nullptr;
    QTRY_VERIFY2((list = itemNamed(m_f->homePage(), u"fileList"_s)) && list->property("count").toInt() == 12,
                 qPrintable(u"list %1, count %2, asked %3, tab %4, routes %5"_s.arg(list != nullptr)
                                .arg(list ? list->property("count").toInt() : -1)
                                .arg(m_drive->requestCount(QString::fromLatin1(FakeCloudDriveRoutes::kListPath)))
                                .arg(home->selectedTab())
                                .arg(m_f->routeNames().join(u","_s))));
    QQuickItem *addButton = itemNamed(m_f->homePage(), u"addButton"_s);
    QVERIFY(addButton && addButton->isVisible());
    const qreal buttonBottom = addButton->mapToScene(QPointF(0, addButton->height())).y();
    if (wide) {
        // In the list panel: the button 16 above the window's bottom.
        QVERIFY(!itemNamed(m_f->homePage(), u"tabBar"_s) || !itemNamed(m_f->homePage(), u"tabBar"_s)->isVisible());
        QCOMPARE(buttonBottom, m_f->scene.window()->height() - 16.0);
    } else {
        // Over the window: the button and the listing's last row end above the tab bar.
        QQuickItem *bar = itemNamed(m_f->homePage(), u"tabBar"_s);
        QVERIFY(bar && bar->isVisible());
        const qreal barTop = bar->mapToScene(QPointF(0, 0)).y();
        QVERIFY2(buttonBottom <= barTop, qPrintable(u"%1 > %2"_s.arg(buttonBottom).arg(barTop)));
        // Scrolled to the end again on every try: rows laid out late still
        // grow the content after the first scroll.
        const auto markerBottomAtEnd = [&] {
            list->setProperty("contentY", list->property("originY").toReal() +
                                              list->property("contentHeight").toReal() - list->height());
            const QList<QQuickItem *> markers = itemsNamed(list, u"endMarker"_s);
            const auto marker =
                std::find_if(markers.cbegin(), markers.cend(), [](QQuickItem *m) { return m->isVisible(); });
            return marker == markers.cend() ? qInf() : (*marker)->mapToScene(QPointF(0, (*marker)->height())).y();
        };
        QTRY_VERIFY2(markerBottomAtEnd() <= barTop, qPrintable(u"%1 > %2"_s.arg(markerBottomAtEnd()).arg(barTop)));
        list->setProperty("contentY", list->property("originY"));
    }

    const auto reads = [&](const QString &name) {
        const QStringList entries = accessibleEntries(m_f->scene.window());
        return std::any_of(entries.cbegin(), entries.cend(), [&](const QString &e) { return e.endsWith(u':' + name); });
    };
    // Rows come with the frame after the list's count.
    for (const QString &name : {u"通知中心"_s, u"切换为网格视图"_s, u"传输管理"_s, u"添加"_s, u"周报.docx，文档"_s})
        QTRY_VERIFY2(reads(name), qPrintable(name));

    QTest::qWait(400); // the thumbnail arrives, the tab's change settles
    const QString shots = QDir::temp().filePath(u"brevant-cloud-drive-screens"_s);
    QDir().mkpath(shots);
    QVERIFY(m_f->scene.window()->grabWindow().save(
        QDir(shots).filePath(u"home-drive-"_s + QTest::currentDataTag() + u".png"_s)));
}

BREVANT_TEST_MAIN(TestCloudDriveInHome)
#include "tst_cloud_drive_in_home.moc"
