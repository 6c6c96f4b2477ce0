/*
 * Exercises the file part of a quote card while its cache lookup runs, after a download fails, and
 * after the cached file appears or vanishes. Before each test a fresh window gets a small QML cell
 * that counts the taps reaching the card itself. A test then sets the cell's message, which starts
 * the lookup, and waits for the watcher to stop checking before it judges the settled subtitle.
 */
#include "../sample_chat_message.h"
#include "desktop_open_recorder.h"
#include "features/chat/widgets/message_types/file_cache_watcher.h"
#include "file_saving_fixture.h"
#include "quick_item_lookup.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

// The file of a quote card over the fake server and a file cache in a
// temporary folder: taps while the cache is checked, a failed download, and
// the cache looked at again once per change of the chat store's counter.
class TestMessageQuoteFilePreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useTestSettings(m_settingsDir.path(), u"tst_message_quote_file_preview"_s); }
    void init();
    void cleanup();

    void aTapWhileCheckingDoesNothing();
    void aFailedDownloadLeavesItTappable();
    void oneRecheckPerCounterValue();

private:
    // The same key is served by the fake server, sent as the message's url and turned into the
    // cache path, so the three always refer to one file.
    static inline const QString kQuotedKey = u"file/2026/quoted.pdf"_s;

    // This and the watcher are looked up again on each call, so no test holds a pointer across a
    // change of message.
    QQuickItem *preview() const { return itemNamed(m_cell.get(), u"quoteFile"_s); }
    FileCacheWatcher *watcher() const { return m_cell->findChild<FileCacheWatcher *>(u"quoteFileCacheWatcher"_s); }
    QString subtitle() const { return preview()->property("subtitle").toString(); }
    QQuickItem *windowItem(const QString &name) const { return itemNamed(m_f->scene.window()->contentItem(), name); }
    // Asks the file manager for the path, so a file written or removed here is the very one the
    // lookup finds.
    QString cachePath() const { return m_f->fileManager->generateLocalPath(CacheFileType::file, kQuotedKey); }
    void click(QQuickItem *item);

    QTemporaryDir m_settingsDir;
    std::unique_ptr<FileSavingFixture> m_f;
    std::unique_ptr<DesktopOpenRecorder> m_desktop;
    std::unique_ptr<QQuickItem> m_cell;
};

void TestMessageQuoteFilePreview::init()
{
    m_desktop = std::make_unique<DesktopOpenRecorder>();
    m_f = std::make_unique<FileSavingFixture>();
    QVERIFY(m_f->startForMessageViews());
    m_f->scene.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_f->scene.window()));
    // Taps that get past the file part to the card raise the counter; the tests expect it to stay
    // 0.
    static constexpr auto kCell = R"(
import QtQuick
import Brevant
MessageQuoteCell { x: 20; y: 80; property int taps: 0; onTap: () => taps++ }
)";
    QString error;
    m_cell = m_f->createInPage(QByteArray(kCell), QUrl(u"file:///brevant-test/quote-file.qml"_s), &error);
    QVERIFY2(m_cell, qPrintable(error));
}

void TestMessageQuoteFilePreview::cleanup()
{
    // The cell sits in the fixture's page, so it goes before the window and engine do. The
    // recorder is released last and so covers the fixture's whole life.
    m_cell.reset();
    m_f.reset();
    m_desktop.reset();
}

void TestMessageQuoteFilePreview::click(QQuickItem *item)
{
    QVERIFY(item);
    // An item has no size until it is laid out, and a click at the centre of an empty item would
    // miss.
    QTRY_VERIFY(item->isVisible() && item->width() > 0);
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

void TestMessageQuoteFilePreview::aTapWhileCheckingDoesNothing()
{
    m_f->serve(kQuotedKey, QByteArray(2048, 'q'));
    const QJsonObject content{
        {u"type"_s, u"file"_s}, {u"url"_s, kQuotedKey}, {u"fileName"_s, u"quoted.pdf"_s}, {u"fileSize"_s, 2048}};
    m_cell->setProperty("message", QVariant::fromValue(sampleChatMessage(u"c"_s, u"m-q"_s, {}, content)));
    QVERIFY(preview());
    // The event loop has not run since the message was set, so the lookup is still pending here.
    QVERIFY(watcher()->checking());
    QCOMPARE(subtitle(), u"2.0 KB"_s);
    QVERIFY(itemNamed(preview(), u"quoteFileRing"_s)->isVisible());
    // The signal is raised directly because click() runs the event loop, which could let the
    // lookup finish before the tap.
    QVERIFY(QMetaObject::invokeMethod(preview(), "clicked"));
    QVERIFY(!windowItem(u"dialogTitle"_s));
    QTRY_VERIFY(!watcher()->checking());
    // Looked at again after the lookup ends, to show that the early tap was dropped and not kept
    // for later.
    QVERIFY(!windowItem(u"dialogTitle"_s));
    QCOMPARE(subtitle(), u"2.0 KB • 未下载"_s);
    QCOMPARE(m_cell->property("taps").toInt(), 0);
}

void TestMessageQuoteFilePreview::aFailedDownloadLeavesItTappable()
{
    // Every GET is answered 500: the download fails.
    m_f->serve(kQuotedKey, QByteArray(2048, 'q'), FakeFileFaults{.failFirst = 100});
    // Without a fileSize the subtitle is the state alone, not "2.0 KB • 未下载" as with 2048 bytes.
    const QJsonObject content{{u"type"_s, u"file"_s}, {u"url"_s, kQuotedKey}, {u"fileName"_s, u"quoted.pdf"_s}};
    m_cell->setProperty("message", QVariant::fromValue(sampleChatMessage(u"c"_s, u"m-q"_s, {}, content)));
    QTRY_VERIFY(!watcher()->checking());
    QCOMPARE(subtitle(), u"未下载"_s);
    click(preview());
    click(windowItem(u"downloadButton"_s));
    // "downloading" is also false before the download starts, so a request must be seen first or
    // the next wait could pass at once.
    QTRY_VERIFY(m_f->files->getCount(kQuotedKey) >= 1);
    QTRY_VERIFY_WITH_TIMEOUT(!preview()->property("downloading").toBool(), 15000);
    QCOMPARE(subtitle(), u"未下载"_s);
    QVERIFY(!watcher()->cached());
    QVERIFY(itemNamed(preview(), u"quoteFileIcon"_s)->isVisible());
    // Tappable again: the dialog comes back.
    QTest::qWait(100);
    click(preview());
    QTRY_VERIFY(windowItem(u"downloadButton"_s));
    QCOMPARE(m_cell->property("taps").toInt(), 0);
}

void TestMessageQuoteFilePreview::oneRecheckPerCounterValue()
{
    const QJsonObject content{{u"type"_s, u"file"_s}, {u"url"_s, kQuotedKey}, {u"fileName"_s, u"quoted.pdf"_s}};
    m_cell->setProperty("message", QVariant::fromValue(sampleChatMessage(u"c"_s, u"m-q"_s, {}, content)));
    // The first lookup must be over, so that only a second one can notice the file written below.
    QTRY_VERIFY(!watcher()->checking());
    QVERIFY(!watcher()->cached());

    // Another view downloaded the file.
    QDir().mkpath(QFileInfo(cachePath()).absolutePath());
    QFile file(cachePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("cached");
    file.close();
    m_f->chat.store->notifyCacheStatusChanged();
    QTRY_VERIFY(watcher()->cached());
    QCOMPARE(subtitle(), u"已下载"_s);

    // Gone again behind its back: the card redrawn in other colours does not look again...
    QVERIFY(QFile::remove(cachePath()));
    m_cell->setProperty("isOwn", true);
    m_cell->setProperty("borderRadius", 10);
    // Two frames and a short pause give an unwanted lookup time to show. The file is already gone,
    // so "cached" staying true means that nobody looked.
    QVERIFY(QmlScene::waitForFrame(m_f->scene.window(), 2000));
    QVERIFY(QmlScene::waitForFrame(m_f->scene.window(), 2000));
    QTest::qWait(50);
    QVERIFY(watcher()->cached());
    // ...the next change of the counter does.
    m_f->chat.store->notifyCacheStatusChanged();
    QTRY_VERIFY(!watcher()->cached());
    QCOMPARE(subtitle(), u"未下载"_s);
}

BREVANT_TEST_MAIN(TestMessageQuoteFilePreview)
#include "tst_message_quote_file_preview.moc"
