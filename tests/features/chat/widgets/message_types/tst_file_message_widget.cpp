#include "desktop_open_recorder.h"
#include "features/chat/widgets/message_types/file_cache_watcher.h"
#include "file_saving_fixture.h"
#include "quick_item_lookup.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString kViewFileKey = u"file/2026/report.pdf"_s;
const QString kOtherFileKey = u"file/2026/minutes.docx"_s;
constexpr qsizetype kViewFileBytes = 1024 * 1024;

// Two bubbles of messages m-1 and m-2 on the page, both without a file yet.
constexpr auto kFileViews = R"(
import QtQuick
import Brevant
Column {
    y: 80
    spacing: 12
    property alias first: firstView
    property alias second: secondView
    FileMessageWidget { id: firstView; messageId: "m-1"; fileName: "report.pdf"; fileSize: 1048576 }
    FileMessageWidget { id: secondView; messageId: "m-2"; isOwn: true; fileName: "report.pdf"; fileSize: 1048576 }
}
)";
} // namespace

// The file message view over the fake server and a file cache in a
// temporary folder, in a window with a navigator (the download dialog's):
// what the chat store hears of a download, the other bubbles of the file,
// a row reused for another message, taps that must do nothing, and opening
// a downloaded file (written down, nothing launched).
class TestFileMessageWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void downloadOnlyPublishesItsProgress_data();
    void downloadOnlyPublishesItsProgress();
    void aReusedRowNeverTakesThePreviousAnswer();
    void tapsWhileCheckingOrDownloadingDoNothing();
    void aCachedFileOpensWithoutDownloading();
    void aRowReusedDuringADownloadShowsNothingOfIt();
    void iconsByState();

private:
    QQuickItem *view(const char *name) const { return m_views->property(name).value<QQuickItem *>(); }
    FileCacheWatcher *watcher(QQuickItem *fileView) const
    {
        return fileView->findChild<FileCacheWatcher *>(u"fileCacheWatcher"_s);
    }
    QString subtitle(QQuickItem *fileView) const { return fileView->property("subtitle").toString(); }
    QQuickItem *windowItem(const QString &name) const { return itemNamed(m_f->scene.window()->contentItem(), name); }
    QString cachePath(const QString &key) const
    {
        return m_f->fileManager->generateLocalPath(CacheFileType::file, key);
    }
    void cache(const QString &key);
    void tap(QQuickItem *fileView);
    void click(QQuickItem *item);
    void waitUntilChecked(QQuickItem *fileView);

    QTemporaryDir m_settingsDir;
    std::unique_ptr<FileSavingFixture> m_f;
    std::unique_ptr<DesktopOpenRecorder> m_desktop;
    std::unique_ptr<QQuickItem> m_views;
};

void TestFileMessageWidget::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_file_message_widget"_s);
}

void TestFileMessageWidget::init()
{
    m_desktop = std::make_unique<DesktopOpenRecorder>();
    m_f = std::make_unique<FileSavingFixture>();
    QVERIFY(m_f->startForMessageViews());
    m_f->scene.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_f->scene.window()));

    QString error;
    m_views = m_f->createInPage(QByteArray(kFileViews), QUrl(u"file:///brevant-test/file-views.qml"_s), &error);
    QVERIFY2(m_views, qPrintable(error));
}

void TestFileMessageWidget::cleanup()
{
    m_views.reset();
    m_f.reset();
    m_desktop.reset();
}

void TestFileMessageWidget::cache(const QString &key)
{
    QDir().mkpath(QFileInfo(cachePath(key)).absolutePath());
    QFile file(cachePath(key));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(kViewFileBytes, 'c')), kViewFileBytes);
}

void TestFileMessageWidget::tap(QQuickItem *fileView)
{
    QObject *controller = fileView->findChild<QObject *>(u"fileMessageController"_s);
    QVERIFY(controller);
    QVERIFY(QMetaObject::invokeMethod(controller, "tap"));
}

void TestFileMessageWidget::click(QQuickItem *item)
{
    QVERIFY(item);
    QTRY_VERIFY(item->isVisible() && item->width() > 0);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {}, centre.toPoint());
}

void TestFileMessageWidget::waitUntilChecked(QQuickItem *fileView)
{
    QTRY_VERIFY(!watcher(fileView)->checking());
}

void TestFileMessageWidget::downloadOnlyPublishesItsProgress_data()
{
    QTest::addColumn<bool>("dropped");
    QTest::newRow("a whole download") << false;
    QTest::newRow("the connection drops once, the download resumes") << true;
}

void TestFileMessageWidget::downloadOnlyPublishesItsProgress()
{
    QFETCH(bool, dropped);
    FakeFileFaults faults;
    if (dropped) faults.dropAfterBytes = 300 * 1024;
    m_f->serve(kViewFileKey, QByteArray(kViewFileBytes, 'd'), faults);
    QQuickItem *first = view("first");
    QQuickItem *second = view("second");
    first->setProperty("path", kViewFileKey);
    second->setProperty("path", kViewFileKey);
    waitUntilChecked(first);
    waitUntilChecked(second);
    QCOMPARE(subtitle(first), u"1.0 MB • 未下载"_s);

    ChatProvider &chat = *m_f->chat.store;
    // What the store holds for each message after each change: a percentage, or "none".
    QStringList published;
    connect(&chat, &ChatProvider::downloadProgressChanged, this, [&](const QString &id) {
        const std::optional<int> percent = chat.downloadProgress(id);
        published << id + u' ' + (percent ? QString::number(*percent) : u"none"_s);
    });
    int cacheChanges = 0;
    connect(&chat, &ChatProvider::cacheStatusChanged, this, [&] { ++cacheChanges; });

    click(first);
    click(windowItem(u"downloadButton"_s));
    QTRY_VERIFY(watcher(first)->cached());
    QCOMPARE(first->property("downloading").toBool(), false);
    QCOMPARE(subtitle(first), u"1.0 MB • 已下载"_s);

    // 0 first, then rising to 100, then cleared; all under the tapped message.
    QVERIFY2(published.size() >= 3, qPrintable(published.join(u", "_s)));
    QCOMPARE(published.first(), u"m-1 0"_s);
    QCOMPARE(published.last(), u"m-1 none"_s);
    QCOMPARE(published.at(published.size() - 2), u"m-1 100"_s);
    int last = -1;
    for (const QString &entry : published.mid(0, published.size() - 1)) {
        QVERIFY2(entry.startsWith(u"m-1 "_s), qPrintable(published.join(u", "_s)));
        const int percent = entry.mid(4).toInt();
        QVERIFY2(percent >= last, qPrintable(published.join(u", "_s)));
        last = percent;
    }
    QCOMPARE(chat.downloadProgress(u"m-1"_s), std::nullopt);
    QCOMPARE(chat.cacheStatusCounter(), 1);
    QCOMPARE(cacheChanges, 1);
    if (dropped) QVERIFY(m_f->files->getCount(kViewFileKey) >= 2);

    // The other bubble of the file checks again and shows it downloaded.
    QTRY_VERIFY(watcher(second)->cached());
    QCOMPARE(subtitle(second), u"1.0 MB • 已下载"_s);
    // Assistive technology reads the card by the file's name and state.
    const QStringList entries = accessibleEntries(m_f->scene.window());
    const QString card = u"%1:report.pdf，1.0 MB • 已下载"_s.arg(int(QAccessible::Button));
    QVERIFY2(entries.contains(card), qPrintable(entries.join(u", "_s)));
}

void TestFileMessageWidget::aReusedRowNeverTakesThePreviousAnswer()
{
    cache(kViewFileKey);
    QQuickItem *first = view("first");
    FileCacheWatcher *rowWatcher = watcher(first);
    waitUntilChecked(first);
    QStringList seen;
    connect(rowWatcher, &FileCacheWatcher::stateChanged, this, [&] {
        seen << u"%1 %2"_s.arg(rowWatcher->source(), rowWatcher->cached() ? u"cached"_s : u"not cached"_s);
    });

    // The row shows the cached file, and before its lookup has run, another message's.
    first->setProperty("path", kViewFileKey);
    first->setProperty("path", kOtherFileKey);
    QTRY_VERIFY(!rowWatcher->checking());
    QCOMPARE(rowWatcher->cached(), false);
    QVERIFY2(!seen.contains(kOtherFileKey + u" cached"_s), qPrintable(seen.join(u", "_s)));
    QCOMPARE(seen.constLast(), kOtherFileKey + u" not cached"_s);

    // And back: the cached file is found for the row that shows it.
    first->setProperty("path", kViewFileKey);
    QTRY_VERIFY(rowWatcher->cached());
}

void TestFileMessageWidget::tapsWhileCheckingOrDownloadingDoNothing()
{
    m_f->serve(kViewFileKey, QByteArray(kViewFileBytes, 'd'));
    QQuickItem *first = view("first");
    first->setProperty("path", kViewFileKey);
    // Checking: no dialog.
    QVERIFY(watcher(first)->checking());
    tap(first);
    QVERIFY(!windowItem(u"dialogTitle"_s));
    waitUntilChecked(first);
    QVERIFY(!windowItem(u"dialogTitle"_s));

    m_f->files->hold(kViewFileKey);
    tap(first);
    click(windowItem(u"downloadButton"_s));
    QTRY_COMPARE(m_f->files->getCount(kViewFileKey), 1);
    QVERIFY(first->property("downloading").toBool());
    QCOMPARE(subtitle(first), u"1.0 MB • "_s);
    // Downloading: no second dialog, no second download.
    tap(first);
    QVERIFY(!windowItem(u"dialogTitle"_s));
    m_f->files->release(kViewFileKey);
    QTRY_VERIFY(watcher(first)->cached());
    QCOMPARE(m_f->files->getCount(kViewFileKey), 1);
    QVERIFY(m_desktop->opened().isEmpty());
}

void TestFileMessageWidget::aCachedFileOpensWithoutDownloading()
{
    cache(kViewFileKey);
    QQuickItem *second = view("second");
    second->setProperty("path", kViewFileKey);
    QTRY_VERIFY(watcher(second)->cached());
    click(second);
    QTRY_COMPARE(m_desktop->opened(), QStringList{cachePath(kViewFileKey)});
    QVERIFY(!windowItem(u"dialogTitle"_s));
    QCOMPARE(m_f->fileGets(), 0);
    // No success message.
    QVERIFY(m_f->snackBars().isEmpty());
}

void TestFileMessageWidget::aRowReusedDuringADownloadShowsNothingOfIt()
{
    m_f->serve(kViewFileKey, QByteArray(kViewFileBytes, 'd'));
    QQuickItem *first = view("first");
    first->setProperty("path", kViewFileKey);
    waitUntilChecked(first);
    m_f->files->hold(kViewFileKey);
    tap(first);
    click(windowItem(u"downloadButton"_s));
    QTRY_COMPARE(m_f->files->getCount(kViewFileKey), 1);
    QVERIFY(first->property("downloading").toBool());

    // The list shows another message's file in the row now.
    first->setProperty("messageId", u"m-3"_s);
    first->setProperty("path", kOtherFileKey);
    QVERIFY(!first->property("downloading").toBool());
    QObject *controller = first->findChild<QObject *>(u"fileMessageController"_s);
    QSignalSpy downloadChanges(controller, SIGNAL(downloadChanged()));
    bool everCached = false;
    connect(watcher(first), &FileCacheWatcher::stateChanged, this,
            [&] { everCached = everCached || watcher(first)->cached(); });
    m_f->files->release(kViewFileKey);
    // The download still ends for its message in the store...
    QTRY_COMPARE(m_f->chat.store->cacheStatusCounter(), 1);
    QCOMPARE(m_f->chat.store->downloadProgress(u"m-1"_s), std::nullopt);
    // ...and the row shows nothing of it.
    QTRY_VERIFY(!watcher(first)->checking());
    QCOMPARE(downloadChanges.count(), 0);
    QVERIFY(!everCached);
    QCOMPARE(subtitle(first), u"1.0 MB • 未下载"_s);
}

void TestFileMessageWidget::iconsByState()
{
    // What the icon box shows (its other parts stay built, hidden).
    const auto shown = [](QQuickItem *root, const QString &name) -> QQuickItem * {
        for (QQuickItem *item : itemsNamed(root, name))
            if (item->isVisible()) return item;
        return nullptr;
    };
    m_f->serve(kViewFileKey, QByteArray(kViewFileBytes, 'd'));
    QQuickItem *first = view("first");
    first->setProperty("fromCloudDrive", true);
    first->setProperty("path", kViewFileKey);
    QVERIFY(shown(first, u"fileCheckRing"_s));
    waitUntilChecked(first);
    QTRY_VERIFY(shown(first, u"fileCloudIcon"_s));
    m_f->files->hold(kViewFileKey);
    tap(first);
    click(windowItem(u"downloadButton"_s));
    QTRY_VERIFY(shown(first, u"fileDownloadRing"_s));
    m_f->files->release(kViewFileKey);
    QTRY_VERIFY(watcher(first)->cached());
    QTRY_VERIFY(shown(first, u"fileCloudIcon"_s));
    // Not from the drive: the extension's own icon in its colour.
    first->setProperty("fromCloudDrive", false);
    QQuickItem *icon = nullptr;
    QTRY_VERIFY((icon = shown(first, u"fileIcon"_s)));
    QCOMPARE(icon->property("color").value<QColor>(), QColor(0xF4, 0x43, 0x36));
}

BREVANT_TEST_MAIN(TestFileMessageWidget)
#include "tst_file_message_widget.moc"
