/*
 * Drives the recycle bin page from the outside: the tests seed the fake drive, push the page's
 * route, then read back labels, dialogs, snack bar messages and the requests the server recorded.
 * open() has to succeed before m_state is used, and card() finds the entries by the text they
 * show. Actions go either through pressed controls or straight through RecycleBinPageState, whose
 * coroutines are awaited with QCoro::waitFor. The effects of a press arrive through the event
 * loop, so they are polled with the QTRY macros, and the recorded requests are compared once the
 * matching message or dialog change has been seen.
 */
#include "core/navigation/navigator_state.h"
#include "core/routes/app_routes.h"
#include "drive_operations_fixture.h"
#include "features/cloud_drive/recycle_bin_list_model.h"
#include "features/cloud_drive/recycle_bin_page_state.h"
#include "navigator_scene.h"
#include "quick_item_lookup.h"
#include "scoped_clock.h"
#include "shared/utils/snack_bar_queue.h"
#include "test_registry.h"

#include <QAbstractItemModelTester>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// The pinned clock of the bin's times.
const QDateTime kBinNow(QDate(2026, 3, 4), QTime(12, 0), QTimeZone::utc());
} // namespace

// The recycle bin page on the root navigator against the fake server's bin,
// the clock pinned: its cards' times and sizes, restore without asking,
// delete and empty after asking, failures, and the screens.
class TestRecycleBinPage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each data row as well as around each plain test, so
    // no row sees the entries or failures another one set up.
    void init();
    void cleanup();

    void relativeTimes_data();
    void relativeTimes();
    void sizes_data();
    void sizes();
    void restoreAsksNothingDeleteAndEmptyAsk();
    void refusedActionsChangeNothing_data();
    void refusedActionsChangeNothing();
    void aFailedReloadKeepsTheOldList();
    void theOptionsSheet();
    void screens();

private:
    QString me() const { return m_fixture->me(); }
    bool open();
    // Searches start at the window's content item rather than at m_page, so that a sheet or dialog
    // laid over the page is found too.
    QQuickItem *root() const { return m_fixture->scene.window()->contentItem(); }
    // The card of the entry named `name`.
    QQuickItem *card(const QString &name) const;
    QString labelOf(const QString &cardName, const QString &label) const;
    // Requests the fake server has received on this path since init(); tests compare it before and
    // after an action to show that nothing was sent.
    int count(const char *path) const { return m_fixture->drive->requestCount(QString::fromLatin1(path)); }
    void save(const QString &name) const { m_fixture->saveScreen(u"bin-"_s + name, 250); }

    // Declared in this order so that destruction, which runs backwards, takes the tester first,
    // then the fixture, then the clock, just as cleanup() does.
    std::unique_ptr<ScopedClock> m_clock;
    std::unique_ptr<DriveOperationsFixture> m_fixture;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    // Neither pointer is owned here: m_state is a child object of the page, and both are cleared
    // before the fixture is reset.
    QQuickItem *m_page = nullptr;
    RecycleBinPageState *m_state = nullptr;
};

void TestRecycleBinPage::init()
{
    // The clock is pinned before the fixture exists, so nothing the fixture builds can read the
    // real time.
    m_clock = std::make_unique<ScopedClock>(kBinNow);
    m_fixture = std::make_unique<DriveOperationsFixture>();
    QVERIFY(m_fixture->start());
}

void TestRecycleBinPage::cleanup()
{
    // The tester watches a model reached through the page's state, so it goes before the fixture
    // does; the clock stays pinned until everything that may read it is gone.
    m_tester.reset();
    m_page = nullptr;
    m_state = nullptr;
    m_fixture.reset();
    m_clock.reset();
}

// Pushes the page and waits for its first load to end. Returns false when the route gives no page,
// the state object is not found by its name, or loading() is still true when qWaitFor's default
// timeout runs out. A true result says only that loading ended: the cards may not exist yet, so
// callers still wait for card().
bool TestRecycleBinPage::open()
{
    m_page = m_fixture->pushRoute(AppRoutes::recycleBin());
    m_state = m_page ? m_page->findChild<RecycleBinPageState *>(u"recycleBinState"_s) : nullptr;
    if (!m_state) return false;
    // Attached before the wait, so that model changes made while the load is still running are
    // checked as well. Built without a mode, the tester reports a broken model as a test failure.
    m_tester = std::make_unique<QAbstractItemModelTester>(m_state->model());
    return QTest::qWaitFor([this] { return !m_state->loading(); });
}

// Finds the visible name label with this text, then climbs to the nearest ancestor that has an
// objectId property, which is the card. Null when no visible label matches or no ancestor has the
// property; with two entries of one name the first found wins. A reload may rebuild the cards, so
// look the card up again instead of keeping the pointer.
QQuickItem *TestRecycleBinPage::card(const QString &name) const
{
    for (QQuickItem *label : itemsNamed(root(), u"binName"_s)) {
        if (label->property("text").toString() != name || !label->isVisible()) continue;
        QQuickItem *item = label;
        while (item && !item->property("objectId").isValid())
            item = item->parentItem();
        return item;
    }
    return nullptr;
}

// A missing card, a missing label and a hidden label all read as an empty text. Tests that expect
// an empty text must therefore first wait for the card, or they would pass on an empty page.
QString TestRecycleBinPage::labelOf(const QString &cardName, const QString &label) const
{
    QQuickItem *item = card(cardName) ? itemNamed(card(cardName), label) : nullptr;
    return item && item->isVisible() ? item->property("text").toString() : QString();
}

void TestRecycleBinPage::relativeTimes_data()
{
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("shown");

    // The rows sit on both sides of each change of unit and show that parts are cut, not rounded:
    // 3599 / 60 is 59.98 and shows 59 minutes, 86340 / 3600 is 23.98 and shows 23 hours.
    QTest::newRow("59 s: just now") << qint64(59) << u"删除于 刚刚"_s;
    QTest::newRow("60 s: 1 minute") << qint64(60) << u"删除于 1分钟前"_s;
    QTest::newRow("3 599 s: 59 minutes") << qint64(3599) << u"删除于 59分钟前"_s;
    QTest::newRow("3 600 s: 1 hour") << qint64(3600) << u"删除于 1小时前"_s;
    QTest::newRow("23 h 59 min: 23 hours") << qint64(23 * 3600 + 59 * 60) << u"删除于 23小时前"_s;
    QTest::newRow("24 h: 1 day") << qint64(24 * 3600) << u"删除于 1天前"_s;
    // A negative age puts the deletion at 14:00, two hours after the pinned noon, as when the
    // server's clock runs ahead; no negative count may show.
    QTest::newRow("a time ahead: just now") << qint64(-7200) << u"删除于 刚刚"_s;
}

void TestRecycleBinPage::relativeTimes()
{
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, shown);
    // The age is subtracted from the pinned time: 3599 seconds gives 11:00:01.
    m_fixture->drive->addRecycled(me(), u"旧文件.txt"_s, 10, kBinNow.addSecs(-secondsAgo));
    QVERIFY(open());
    QTRY_VERIFY(card(u"旧文件.txt"_s));
    QCOMPARE(labelOf(u"旧文件.txt"_s, u"binTime"_s), shown);
}

void TestRecycleBinPage::sizes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("shown");

    // The expected empty text matches a hidden size label, since labelOf() reads one as empty.
    QTest::newRow("0: no size") << qint64(0) << QString();
    QTest::newRow("1023 B") << qint64(1023) << u"1023 B"_s;
    QTest::newRow("1.5 KB") << qint64(1536) << u"1.5 KB"_s;
    // The parentheses keep the shift apart from the streaming operator; without them 1 and 30
    // would go in as two separate values.
    QTest::newRow("1 GiB: two decimals") << (qint64(1) << 30) << u"1.00 GB"_s;
}

void TestRecycleBinPage::sizes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, shown);
    m_fixture->drive->addRecycled(me(), u"数据.bin"_s, bytes, kBinNow.addSecs(-10));
    QVERIFY(open());
    QTRY_VERIFY(card(u"数据.bin"_s));
    QCOMPARE(labelOf(u"数据.bin"_s, u"binSize"_s), shown);
}

// One bin is used up step by step, so the order matters: three entries, one restored, one deleted
// for ever, one added behind the page's back, then the last two swept together.
void TestRecycleBinPage::restoreAsksNothingDeleteAndEmptyAsk()
{
    const QString folder = m_fixture->drive->addFolder(me(), u"资料"_s);
    const QString kept = m_fixture->drive->addFile(me(), u"报告.pdf"_s, "p", folder);
    m_fixture->drive->addRecycled(me(), u"草稿.docx"_s, 100, kBinNow.addSecs(-600));
    m_fixture->drive->addRecycled(me(), u"旧图.png"_s, 100, kBinNow.addSecs(-7200));
    // Deleted through the drive: back under its folder on restore.
    QCoro::waitFor(m_fixture->state->deleteFile(kept));
    // A recycled file is no longer an entry of the drive, which makes the later check of its
    // parentId proof of the restore.
    QVERIFY(!m_fixture->drive->entry(me(), kept));
    QVERIFY(open());
    QTRY_VERIFY(card(u"报告.pdf"_s));
    QCOMPARE(m_state->count(), 3);
    // The deletion above happened before the page opened and does not count; this is the baseline
    // for the check after the restore.
    QVERIFY(!m_state->driveChanged());

    // Restore: no dialog, the id sent, the list reloaded without it.
    QVERIFY(DriveOperationsFixture::pressAccessibly(itemNamed(card(u"报告.pdf"_s), u"restoreButton"_s)));
    QVERIFY(!sceneDialog(m_fixture->scene.window()));
    QTRY_VERIFY(m_fixture->messages().contains(u"文件已恢复"_s));
    QCOMPARE(m_fixture->drive->bodies(QString::fromLatin1(FakeCloudDriveRoutes::kBinRestorePath)).constLast(),
             (QJsonObject{{u"fileId"_s, kept}}));
    // The file comes back under the folder it was deleted from, not at the top of the drive.
    QCOMPARE(m_fixture->drive->entry(me(), kept)->value("parentId"_L1).toString(), folder);
    QTRY_VERIFY(!card(u"报告.pdf"_s));
    QVERIFY(m_state->driveChanged());

    // Delete for ever asks; "取消" sends nothing, "永久删除" sends the id.
    const QString draft = m_state->model()->files().at(0).objectId;
    // The reload rebuilt the cards: the one left is pressed once it is there again.
    QTRY_VERIFY(card(u"草稿.docx"_s));
    QVERIFY(DriveOperationsFixture::pressAccessibly(itemNamed(card(u"草稿.docx"_s), u"deleteButton"_s)));
    QTRY_VERIFY(sceneDialog(m_fixture->scene.window()));
    QCOMPARE(itemNamed(sceneDialog(m_fixture->scene.window()), u"entryName"_s)->property("text").toString(),
             u"草稿.docx"_s);
    // The button is looked up inside the dialog, so a control with the same text elsewhere cannot
    // be pressed by mistake.
    QVERIFY(m_fixture->pressControl(u"取消"_s, sceneDialog(m_fixture->scene.window())));
    QTRY_VERIFY(!sceneDialog(m_fixture->scene.window()));
    QCOMPARE(count(FakeCloudDriveRoutes::kBinDeletePath), 0);
    QVERIFY(DriveOperationsFixture::pressAccessibly(itemNamed(card(u"草稿.docx"_s), u"deleteButton"_s)));
    QTRY_VERIFY(sceneDialog(m_fixture->scene.window()));
    QVERIFY(m_fixture->pressControl(u"永久删除"_s, sceneDialog(m_fixture->scene.window())));
    QTRY_VERIFY(m_fixture->messages().contains(u"文件已永久删除"_s));
    // draft was read from row 0 after the restored file had left, so this also shows that the row
    // and the pressed card are the same entry.
    QCOMPARE(m_fixture->drive->bodies(QString::fromLatin1(FakeCloudDriveRoutes::kBinDeletePath)).constLast(),
             (QJsonObject{{u"fileId"_s, draft}}));
    QTRY_VERIFY(!card(u"草稿.docx"_s));

    // Empty asks, counting the items listed; then the sweep goes with the items.
    m_fixture->drive->addRecycled(me(), u"另一个.txt"_s, 1, kBinNow.addSecs(-5));
    // The new entry exists only on the server until the list is loaded again; with the old picture
    // still there it makes the 2 that the dialog has to name.
    QCoro::waitFor(m_state->loadRecycleBin());
    QTRY_COMPARE(m_state->count(), 2);
    QVERIFY(m_fixture->pressControl(u"清空回收站"_s));
    QTRY_VERIFY(sceneDialog(m_fixture->scene.window()));
    QCOMPARE(itemNamed(sceneDialog(m_fixture->scene.window()), u"dialogDetail"_s)->property("text").toString(),
             u"将永久删除 2 个文件"_s);
    QVERIFY(m_fixture->pressControl(u"清空"_s, sceneDialog(m_fixture->scene.window())));
    QTRY_VERIFY(m_fixture->messages().contains(u"回收站已清空"_s));
    QCOMPARE(count(FakeCloudDriveRoutes::kBinEmptyPath), 1);
    QTRY_VERIFY(itemNamed(root(), u"emptyState"_s)->isVisible());
    QVERIFY(!m_fixture->control(u"清空回收站"_s));
}

void TestRecycleBinPage::refusedActionsChangeNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("success");

    // The refused restore must not say "文件已恢复".
    QTest::newRow("restore") << QString::fromLatin1(FakeCloudDriveRoutes::kBinRestorePath) << u"恢复失败"_s
                             << u"文件已恢复"_s;
    QTest::newRow("delete") << QString::fromLatin1(FakeCloudDriveRoutes::kBinDeletePath) << u"删除失败"_s
                            << u"文件已永久删除"_s;
    QTest::newRow("empty") << QString::fromLatin1(FakeCloudDriveRoutes::kBinEmptyPath) << u"清空失败"_s
                           << u"回收站已清空"_s;
}

// Calls the state directly, so no dialog stands in between, and checks that a refusal is reported
// and leaves the list, the load count and driveChanged() as they were.
void TestRecycleBinPage::refusedActionsChangeNothing()
{
    QFETCH(QString, path);
    QFETCH(QString, message);
    QFETCH(QString, success);

    const QString id = m_fixture->drive->addRecycled(me(), u"草稿.docx"_s, 100, kBinNow.addSecs(-600));
    QVERIFY(open());
    QTRY_VERIFY(card(u"草稿.docx"_s));
    m_fixture->drive->setFailure(path, FakeCloudDriveRoutes::Failure::nullData);
    const int loads = count(FakeCloudDriveRoutes::kBinListPath);
    // Starts as true, so a path that matches none of the three branches fails below instead of
    // passing unnoticed.
    bool done = true;
    if (path == QLatin1StringView(FakeCloudDriveRoutes::kBinRestorePath))
        done = QCoro::waitFor(m_state->restoreFile(id));
    if (path == QLatin1StringView(FakeCloudDriveRoutes::kBinDeletePath)) done = QCoro::waitFor(m_state->deleteFile(id));
    if (path == QLatin1StringView(FakeCloudDriveRoutes::kBinEmptyPath))
        done = QCoro::waitFor(m_state->emptyRecycleBin());
    QVERIFY(!done);
    QTRY_VERIFY(m_fixture->messages().contains(message));
    // Checked only after the failure message has arrived; earlier, the absence of the success text
    // would prove nothing.
    QVERIFY(!m_fixture->messages().contains(success));
    QCOMPARE(count(FakeCloudDriveRoutes::kBinListPath), loads);
    QVERIFY(!m_state->driveChanged());
    QCOMPARE(m_state->count(), 1);
    QVERIFY(card(u"草稿.docx"_s));
}

void TestRecycleBinPage::aFailedReloadKeepsTheOldList()
{
    m_fixture->drive->addRecycled(me(), u"草稿.docx"_s, 100, kBinNow.addSecs(-600));
    QVERIFY(open());
    QTRY_VERIFY(card(u"草稿.docx"_s));
    // Set after the page has opened, because the opening load uses the same path and would fail
    // too.
    m_fixture->drive->setFailure(QString::fromLatin1(FakeCloudDriveRoutes::kBinListPath),
                                 FakeCloudDriveRoutes::Failure::httpError);
    QCoro::waitFor(m_state->loadRecycleBin());
    QTRY_VERIFY(m_fixture->messages().contains(u"加载回收站失败"_s));
    QCOMPARE(m_state->count(), 1);
    QTRY_VERIFY(card(u"草稿.docx"_s) && card(u"草稿.docx"_s)->isVisible());
    QVERIFY(m_fixture->control(u"清空回收站"_s));
}

// Pressing the card itself, not one of its buttons, opens the sheet. It shows the full date, with
// the 59 seconds dropped rather than rounded up to 03:05.
void TestRecycleBinPage::theOptionsSheet()
{
    // The absolute time in the value's own zone: 03:04 UTC.
    m_fixture->drive->addRecycled(me(), u"旧图.png"_s, 100,
                                  QDateTime(QDate(2026, 3, 1), QTime(3, 4, 59), QTimeZone::utc()));
    QVERIFY(open());
    QTRY_VERIFY(card(u"旧图.png"_s));
    QVERIFY(DriveOperationsFixture::pressAccessibly(card(u"旧图.png"_s)));
    QTRY_VERIFY(itemNamed(root(), u"binOptionsSheet"_s));
    QCOMPARE(itemNamed(root(), u"deletedAt"_s)->property("text").toString(), u"删除于 2026-03-01 03:04"_s);
    // "恢复文件" restores without a dialog.
    QVERIFY(m_fixture->pressControl(u"恢复文件"_s));
    QTRY_VERIFY(m_fixture->messages().contains(u"文件已恢复"_s));
    QVERIFY(!sceneDialog(m_fixture->scene.window()));
}

// Takes one page through its faces in a fixed order, each picture building on the state the one
// before it left.
void TestRecycleBinPage::screens()
{
    QVERIFY(open());
    QTRY_VERIFY(itemNamed(root(), u"emptyState"_s)->isVisible());
    QVERIFY(!m_fixture->control(u"清空回收站"_s));
    save(u"empty"_s);

    // Ages from 30 seconds to 12 days and sizes from 0 to 3 GiB put a spread of units into one
    // picture.
    m_fixture->drive->addRecycled(me(), u"项目资料"_s, 0, kBinNow.addSecs(-30), true);
    m_fixture->drive->addRecycled(me(), u"季度报告.pdf"_s, 2'400'000, kBinNow.addSecs(-25 * 60));
    m_fixture->drive->addRecycled(me(), u"合影.png"_s, 812'000, kBinNow.addSecs(-5 * 3600));
    m_fixture->drive->addRecycled(me(), u"演示视频.mp4"_s, qint64(3) << 30, kBinNow.addDays(-3));
    m_fixture->drive->addRecycled(me(), u"备份.zip"_s, 512, kBinNow.addDays(-12));
    QCoro::waitFor(m_state->loadRecycleBin());
    QTRY_VERIFY(card(u"备份.zip"_s));
    // A snack bar still on show would end up in the picture.
    QTRY_VERIFY_WITH_TIMEOUT(!SnackBarQueue::instance().current(), 5000);
    save(u"full"_s);
    QVERIFY(DriveOperationsFixture::pressAccessibly(card(u"季度报告.pdf"_s)));
    QTRY_VERIFY(itemNamed(root(), u"binOptionsSheet"_s));
    save(u"options"_s);
    QVERIFY(m_fixture->pressControl(u"永久删除"_s, itemNamed(root(), u"binOptionsSheet"_s)));
    QTRY_VERIFY(sceneDialog(m_fixture->scene.window()));
    save(u"delete-confirm"_s);
    // Cancelled so that the entries remain for the next dialog; the wait for it to close keeps the
    // following check from finding the old dialog.
    QVERIFY(m_fixture->pressControl(u"取消"_s, sceneDialog(m_fixture->scene.window())));
    QTRY_VERIFY(!sceneDialog(m_fixture->scene.window()));
    QVERIFY(m_fixture->pressControl(u"清空回收站"_s));
    QTRY_VERIFY(sceneDialog(m_fixture->scene.window()));
    save(u"empty-confirm"_s);
}

// The .moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
BREVANT_TEST_MAIN(TestRecycleBinPage)
#include "tst_recycle_bin_page.moc"
