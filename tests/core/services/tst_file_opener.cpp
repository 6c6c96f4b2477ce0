/*
 * Drives FileOpener's static calls against a fixture page and compares what reaches the snack
 * bars, the desktop recorder, the fake revealer and the caller's callbacks. init() builds a new
 * fixture and recorder for each test and lends the fixture's file manager and API to FileOpener;
 * cleanup() takes them back before the fixture goes. The table-driven tests set up the cache, the
 * server and the desktop from a row, run one call and then compare the results. The dialog tests
 * keep the task from showDownloadDialog() while they click or press keys, then wait for it with
 * runTask(). Tests that need an unfinished download hold the server's answer and release it later.
 */
#include "core/services/file_opener.h"
#include "desktop_open_recorder.h"
#include "file_saving_fixture.h"
#include "quick_item_lookup.h"
#include "run_task.h"
#include "shared/constants/theme_extensions.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

// Which operation a row calls.
enum class OpenerCall { openFile, openFileQuietly, openContainingFolder, downloadAndOpen, downloadOnly, ownOpener };
// QTest's data columns take a custom type only once the meta-type system knows it, so this stands
// before the first addColumn() and QFETCH() that use the enum.
Q_DECLARE_METATYPE(OpenerCall)
// How the download dialog is closed.
enum class DialogChoice { cancel, barrier, escape, download, downloadAndOpen, pressedByAssistiveTechnology };
Q_DECLARE_METATYPE(DialogChoice)

namespace {
// The key's last part, report.pdf, differs from kOpenerFileName, so the text of a snack bar tells
// whether a call used the key or the name it was given.
const QString kOpenerKey = u"file/2024/report.pdf"_s;
const QString kOpenerFileName = u"报告.pdf"_s;
// Several progress steps of the download queue (one per 256 KiB).
constexpr qsizetype kOpenerFileBytes = 1024 * 1024;

// The same bytes fill the cache in cache() and answer the fake server's GET, so a cached and a
// downloaded file have equal content and length.
QByteArray openerFileContent()
{
    return QByteArray(kOpenerFileBytes, 'r');
}

// Announces the Qt warning that a refused open prints. QTest fails a test whose announced message
// never comes, so call this just before an open that is bound to be refused.
void expectRefusedOpen()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"No such method"_s));
}
} // namespace

// FileOpener over the fake server, a file cache in a temporary folder, a
// recorder in place of the desktop's default applications and a fake file
// revealer: the snack bars of each outcome, progress, a newer sign-in, and
// the download dialog in a navigator.
class TestFileOpener : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void outcomes_data();
    void outcomes();
    void progress_data();
    void progress();
    void newerSignInOpensNothing();
    void dialogLooks();
    void dialogChoices_data();
    void dialogChoices();
    void dialogClosesBeforeTheDownloadEnds();

private:
    // Asks the file manager for the path, so the tests follow its naming instead of repeating it.
    // It reads m_f and works only between init() and cleanup().
    QString cachePath() const { return m_f->fileManager->generateLocalPath(CacheFileType::file, kOpenerKey); }
    void cache();
    // Searches the whole window and not just the page, so it also finds the dialog. The tests read
    // a null result as "the dialog is gone".
    QQuickItem *windowItem(const QString &name) const { return itemNamed(m_f->scene.window()->contentItem(), name); }
    void click(QQuickItem *item);

    // A member, so the folder with the test settings outlasts every test of the run.
    QTemporaryDir m_settingsDir;
    std::unique_ptr<FileSavingFixture> m_f;
    std::unique_ptr<DesktopOpenRecorder> m_desktop;
};

void TestFileOpener::initTestCase()
{
    // The theme singleton reads the process preferences: keep them out of the user's file.
    useTestSettings(m_settingsDir.path(), u"tst_file_opener"_s);
}

void TestFileOpener::init()
{
    // The recorder comes before the fixture and goes after it, so the fixture never lives without
    // it.
    m_desktop = std::make_unique<DesktopOpenRecorder>();
    m_f = std::make_unique<FileSavingFixture>();
    QVERIFY(m_f->start());
    // FileOpener gets plain pointers into the fixture. They hold only as long as m_f does, which
    // is why cleanup() resets them.
    FileOpener::setServicesForTesting(m_f->fileManager.get(), &m_f->chat.session.api);
    m_f->scene.window()->requestActivate();
    // Activation is asynchronous. Without the wait, the Escape presses of the dialog tests could
    // come before the window has the keyboard focus.
    QVERIFY(QTest::qWaitForWindowActive(m_f->scene.window()));
}

void TestFileOpener::cleanup()
{
    // Must come before m_f.reset(), or FileOpener would keep pointers to destroyed services.
    FileOpener::setServicesForTesting(nullptr, nullptr);
    m_f.reset();
    m_desktop.reset();
}

// Writes the file straight to its cache path without asking the server, so fileGets() stays 0. A
// failed check leaves only this helper: the test is marked as failed, but its caller runs on.
void TestFileOpener::cache()
{
    QDir().mkpath(QFileInfo(cachePath()).absolutePath());
    QFile file(cachePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The data may still sit in QFile's buffer here; the destructor flushes and closes the file on
    // return, before FileOpener looks at it.
    QCOMPARE(file.write(openerFileContent()), kOpenerFileBytes);
}

// Clicks the middle of an item in scene coordinates, which are also the window's. An 80 by 30 item
// at (100, 200) is clicked at (140, 215). A null item fails the test here instead of crashing in
// the mapping.
void TestFileOpener::click(QQuickItem *item)
{
    QVERIFY(item);
    // A new item can have no size until its layout has run, and its computed centre would then be
    // its corner, so wait for a width.
    QTRY_VERIFY(item->isVisible() && item->width() > 0);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {}, centre.toPoint());
}

// The cached rows leave the server without the file, so they pass only if the cache is enough. The
// two "not cached" rows do serve it and still expect an error: plain open and folder calls do not
// download.
void TestFileOpener::outcomes_data()
{
    QTest::addColumn<OpenerCall>("call");
    QTest::addColumn<bool>("cached");
    QTest::addColumn<bool>("served");
    QTest::addColumn<bool>("desktopRefuses");
    QTest::addColumn<bool>("revealerAnswer");
    QTest::addColumn<QStringList>("snackBars");
    QTest::addColumn<bool>("opened");   // by the desktop
    QTest::addColumn<bool>("revealed"); // asked of the file manager
    QTest::addColumn<int>("answer");    // downloadAndOpenFile's: 1 true, 0 false; -1 for the others

    const auto yes = true;
    const auto no = false;
    const auto none = QStringList();
    QTest::newRow("open: not cached") << OpenerCall::openFile << no << yes << no << yes
                                      << QStringList{u"error: 打开文件失败: Exception: 文件未缓存，请先下载"_s} << no
                                      << no << -1;
    QTest::newRow("open: cached, named after the URL's last part")
        << OpenerCall::openFile << yes << no << no << yes << QStringList{u"success: 打开文件: report.pdf"_s} << yes
        << no << -1;
    QTest::newRow("open without the success message")
        << OpenerCall::openFileQuietly << yes << no << no << yes << none << yes << no << -1;
    QTest::newRow("open: the desktop cannot")
        << OpenerCall::openFile << yes << no << yes << yes
        << QStringList{u"error: 打开文件失败: Exception: 无法打开文件"_s} << no << no << -1;
    QTest::newRow("folder: not cached") << OpenerCall::openContainingFolder << no << yes << no << yes
                                        << QStringList{u"error: 打开文件夹失败: Exception: 文件未缓存，请先下载"_s}
                                        << no << no << -1;
    QTest::newRow("folder: shown, quietly")
        << OpenerCall::openContainingFolder << yes << no << no << yes << none << no << yes << -1;
    // The revealer records the request even when it answers no, so "revealed" is yes beside an
    // error. A refused desktop open, in contrast, is expected to leave no record.
    QTest::newRow("folder: the file manager cannot")
        << OpenerCall::openContainingFolder << yes << no << no << no
        << QStringList{u"error: 打开文件夹失败: Exception: 无法打开文件夹"_s} << no << yes << -1;
    QTest::newRow("download and open, named as given")
        << OpenerCall::downloadAndOpen << no << yes << no << yes << QStringList{u"success: 打开文件: 报告.pdf"_s} << yes
        << no << 1;
    QTest::newRow("download and open a cached file") << OpenerCall::downloadAndOpen << yes << no << no << yes
                                                     << QStringList{u"success: 打开文件: 报告.pdf"_s} << yes << no << 1;
    QTest::newRow("download: the server has no such file")
        << OpenerCall::downloadAndOpen << no << no << no << yes
        << QStringList{u"error: 下载文件失败: Exception: 获取文件失败: 缓存路径为空"_s} << no << no << 0;
    // The answer is 0 although the download itself works: true needs the open to succeed as well.
    // Both failures start with the same words, so the text after "Exception:" tells them apart.
    QTest::newRow("download, then the desktop cannot open it")
        << OpenerCall::downloadAndOpen << no << yes << yes << yes
        << QStringList{u"error: 下载文件失败: Exception: 无法打开文件"_s} << no << no << 0;
    QTest::newRow("download only") << OpenerCall::downloadOnly << no << yes << no << yes << none << no << no << 1;
    // With the caller's own opener neither the desktop nor the success message is expected, just
    // the answer 1.
    QTest::newRow("download and open with the caller's opener, not the desktop's")
        << OpenerCall::ownOpener << no << yes << no << yes << none << no << no << 1;
}

void TestFileOpener::outcomes()
{
    QFETCH(OpenerCall, call);
    QFETCH(bool, cached);
    QFETCH(bool, served);
    QFETCH(bool, desktopRefuses);
    QFETCH(bool, revealerAnswer);
    QFETCH(QStringList, snackBars);
    QFETCH(bool, opened);
    QFETCH(bool, revealed);
    QFETCH(int, answer);

    if (cached) cache();
    if (served) m_f->serve(kOpenerKey, openerFileContent());
    m_desktop->setRefusing(desktopRefuses);
    // Has to come before the call, since QTest matches messages only after they are announced.
    if (desktopRefuses) expectRefusedOpen();
    m_f->revealer->answer = revealerAnswer;
    QStringList ownOpened;
    // The coroutine reads its capture through the callback object, so that object and the list
    // must live until the task ends. runTask() waits for that end; the path is a by-value
    // parameter and lives in the coroutine itself.
    const FileOpener::OpenCallback ownOpener = [&ownOpened](QString path) -> QCoro::Task<> {
        ownOpened.append(path);
        co_return;
    };

    QQuickItem *page = m_f->page();
    // Stays -1 for calls without an answer; downloadAndOpenFile's bool turns into 1 or 0 on
    // assignment.
    int result = -1;
    switch (call) {
    case OpenerCall::openFile:
    case OpenerCall::openFileQuietly:
        // The last argument asks for the success message: true for openFile, false for
        // openFileQuietly.
        runTask(FileOpener::openFile(page, kOpenerKey, call == OpenerCall::openFile));
        break;
    case OpenerCall::openContainingFolder:
        runTask(FileOpener::openContainingFolder(page, kOpenerKey));
        break;
    case OpenerCall::downloadAndOpen:
    case OpenerCall::downloadOnly:
        // The last argument says whether to open after the download, so one call serves both rows.
        result = runTask(FileOpener::downloadAndOpenFile(page, kOpenerKey, kOpenerFileName, CacheFileType::file,
                                                         call == OpenerCall::downloadAndOpen));
        break;
    case OpenerCall::ownOpener:
        result = runTask(FileOpener::downloadAndOpenFile(page, kOpenerKey, kOpenerFileName, CacheFileType::file, true,
                                                         {.onOpenAfterDownload = ownOpener}));
        break;
    }

    QCOMPARE(result, answer);
    QCOMPARE(m_f->snackBars(), snackBars);
    // Comparing whole lists also catches a second open of the same file, not just a missing one.
    QCOMPARE(m_desktop->opened(), opened ? QStringList{cachePath()} : QStringList());
    QCOMPARE(m_f->revealer->revealed, revealed ? QStringList{cachePath()} : QStringList());
    QCOMPARE(ownOpened, call == OpenerCall::ownOpener ? QStringList{cachePath()} : QStringList());
    // A cached file must not cause a single request for it.
    if (cached) QCOMPARE(m_f->fileGets(), 0);
    // Whenever the call answered true the file has to be in the cache, also for "download only"
    // and the caller's opener.
    if (answer == 1) QVERIFY(QFileInfo(cachePath()).isFile());
}

// The file has 1 MiB. Measured against its real size, 256 KiB is 0.25. Against half of it, 768 KiB
// would be 1.5, so the fraction has to be capped at 1. Against three times its size the end would
// be about 0.33, so reaching 1 in the last row shows that the server's length wins.
void TestFileOpener::progress_data()
{
    QTest::addColumn<bool>("contentLength");
    QTest::addColumn<qint64>("expectedSize"); // -1: none given

    QTest::newRow("no length and no expected size: no progress") << false << qint64(-1);
    QTest::newRow("no length: against the expected size") << false << qint64(kOpenerFileBytes);
    QTest::newRow("no length, an expected size too small: never past 1") << false << qint64(kOpenerFileBytes / 2);
    QTest::newRow("the server's length") << true << qint64(-1);
    QTest::newRow("the server's length over a wrong expected size") << true << qint64(3 * kOpenerFileBytes);
}

void TestFileOpener::progress()
{
    QFETCH(bool, contentLength);
    QFETCH(qint64, expectedSize);

    // The column says whether there is a length, the server's option whether there is none, hence
    // the negation.
    m_f->serve(kOpenerKey, openerFileContent(), {.noContentLength = !contentLength});
    QList<double> fractions;
    FileOpener::DownloadOptions options{.onProgress = [&fractions](double fraction) { fractions.append(fraction); }};
    if (expectedSize >= 0) options.expectedFileSize = expectedSize;

    QVERIFY(runTask(FileOpener::downloadAndOpenFile(m_f->page(), kOpenerKey, kOpenerFileName, CacheFileType::file,
                                                    false, options)));
    QVERIFY(QFileInfo(cachePath()).isFile());
    // With neither a server length nor an expected size there is no total to divide by, so not
    // even a 0 or a final 1 may be reported.
    if (!contentLength && expectedSize < 0) {
        QVERIFY2(fractions.isEmpty(), qPrintable(QDebug::toString(fractions)));
        return;
    }
    // Three reports at least, so a bare 0 and 1 do not pass. Below, equal neighbours are allowed
    // but a step back is not.
    QVERIFY2(fractions.size() >= 3, qPrintable(QDebug::toString(fractions)));
    QCOMPARE(fractions.first(), 0.0);
    QCOMPARE(fractions.last(), 1.0);
    for (qsizetype i = 1; i < fractions.size(); ++i)
        QVERIFY2(fractions.at(i) >= fractions.at(i - 1) && fractions.at(i) <= 1.0,
                 qPrintable(QDebug::toString(fractions)));
}

// Holds the answer so that the sign-in falls in the middle of the download. The call must then
// answer false and stay silent: no open and no error message.
void TestFileOpener::newerSignInOpensNothing()
{
    m_f->serve(kOpenerKey, openerFileContent());
    m_f->files->hold(kOpenerKey);
    // A QCoro task starts running when it is called, so the download is under way before runTask()
    // waits for it.
    auto opening = FileOpener::downloadAndOpenFile(m_f->page(), kOpenerKey, kOpenerFileName, CacheFileType::file, true);
    // Runs the event loop until the request has reached the server; an earlier sign-in would not
    // fall within the download.
    QTRY_COMPARE(m_f->files->getCount(kOpenerKey), 1);
    // Someone else signs in while the file downloads: it is not opened on their screen.
    m_f->chat.session.signInDirectly();
    // The held answer has to go out before runTask(), which waits for a task that depends on it.
    m_f->files->release(kOpenerKey);

    QVERIFY(!runTask(std::move(opening)));
    QVERIFY(m_desktop->opened().isEmpty());
    QVERIFY(m_f->snackBars().isEmpty());
}

void TestFileOpener::dialogLooks()
{
    // 1536 * 1024 bytes are 1.5 times 1024 * 1024, which the dialog must show as "1.5 MB". The
    // file is not served, as this test closes the dialog without downloading.
    auto shown =
        FileOpener::showDownloadDialog(m_f->page(), kOpenerKey, u"report.pdf"_s, 1536 * 1024, CacheFileType::file, {});
    // No wait is needed: the call runs up to its first suspension before it returns, and the
    // dialog is expected to be there by then.
    QQuickItem *title = windowItem(u"dialogTitle"_s);
    QVERIFY(title);
    const ThemeExtensions &theme = ThemeExtensions::instance();
    QCOMPARE(title->property("text").toString(), u"下载文件"_s);
    QVERIFY(title->property("font").value<QFont>().bold());
    // A font's pixel size is an integer while the theme's size may have a fraction, hence the
    // rounding.
    QCOMPARE(title->property("font").value<QFont>().pixelSize(), qRound(theme.fontSizeMedium()));
    const QString body = u"report.pdf\n文件大小: 1.5 MB\n\n确定要下载此文件吗？"_s;
    QCOMPARE(windowItem(u"dialogContent"_s)->property("text").toString(), body);

    QStringList buttons;
    for (QQuickItem *button : windowItem(u"dialogActions"_s)->childItems())
        buttons.append(button->property("text").toString());
    // Fixes the order of the buttons as well as their texts. The extra parentheses keep the macro
    // from splitting the list at its commas.
    QCOMPARE(buttons, (QStringList{u"取消"_s, u"仅下载"_s, u"下载并打开"_s}));

    // Read out by assistive technology: the title, the text and each button.
    const QStringList entries = accessibleEntries(m_f->scene.window());
    for (const auto &[role, name] :
         {std::pair{QAccessible::StaticText, u"下载文件"_s}, std::pair{QAccessible::StaticText, body},
          std::pair{QAccessible::Button, u"取消"_s}, std::pair{QAccessible::Button, u"仅下载"_s},
          std::pair{QAccessible::Button, u"下载并打开"_s}}) {
        // Builds the "role:name" form used by accessibleEntries(), with the role as its number.
        const QString entry = u"%1:%2"_s.arg(int(role)).arg(name);
        // Looks for each entry instead of comparing the whole list, since the page behind the
        // dialog may add its own.
        QVERIFY2(entries.contains(entry), qPrintable(entry + u" in "_s + entries.join(u", "_s)));
    }

    // The dialog's task ends when the dialog closes, so without this key runTask() would have
    // nothing to end its wait.
    QTest::keyClick(m_f->scene.window(), Qt::Key_Escape);
    runTask(std::move(shown));
    QVERIFY(!windowItem(u"dialogTitle"_s));
}

void TestFileOpener::dialogChoices_data()
{
    QTest::addColumn<DialogChoice>("choice");
    QTest::addColumn<bool>("served");
    QTest::addColumn<bool>("ownOpener");
    QTest::addColumn<QStringList>("calls"); // the callbacks, in order
    QTest::addColumn<QStringList>("snackBars");
    QTest::addColumn<bool>("opened"); // by the desktop

    const auto none = QStringList();
    const QStringList downloaded{u"start"_s, u"progress"_s, u"downloaded"_s};
    QTest::newRow("取消 only closes") << DialogChoice::cancel << true << false << none << none << false;
    QTest::newRow("a tap outside only closes") << DialogChoice::barrier << true << false << none << none << false;
    QTest::newRow("Escape only closes") << DialogChoice::escape << true << false << none << none << false;
    QTest::newRow("仅下载 downloads without opening")
        << DialogChoice::download << true << false << downloaded << none << false;
    QTest::newRow("仅下载 pressed by assistive technology")
        << DialogChoice::pressedByAssistiveTechnology << true << false << downloaded << none << false;
    QTest::newRow("下载并打开 opens with the desktop") << DialogChoice::downloadAndOpen << true << false << downloaded
                                                       << QStringList{u"success: 打开文件: report.pdf"_s} << true;
    // The caller's opener has to finish its turn before "downloaded" is reported, so it comes
    // third here and not last.
    QTest::newRow("下载并打开 opens with the caller's opener")
        << DialogChoice::downloadAndOpen << true << true
        << QStringList{u"start"_s, u"progress"_s, u"opened by caller"_s, u"downloaded"_s} << none << false;
    // The expected size makes a first 0 before the server answers.
    QTest::newRow("a failed download is reported")
        << DialogChoice::download << false << false << QStringList{u"start"_s, u"progress"_s, u"failed"_s}
        << QStringList{u"error: 下载文件失败: Exception: 获取文件失败: 缓存路径为空"_s} << false;
}

void TestFileOpener::dialogChoices()
{
    QFETCH(DialogChoice, choice);
    QFETCH(bool, served);
    QFETCH(bool, ownOpener);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, snackBars);
    QFETCH(bool, opened);

    if (served) m_f->serve(kOpenerKey, openerFileContent());
    QStringList called;
    // The callbacks refer to a local list, and the download can outlast the dialog. The wait for a
    // final callback further down keeps the list alive while they may still be called.
    FileOpener::DownloadDialogCallbacks callbacks{
        .onDownloaded = [&called] { called.append(u"downloaded"_s); },
        .onDownloadStart = [&called] { called.append(u"start"_s); },
        .onProgress =
            [&called](double) {
                // Noted once, because the number of reports depends on how the data arrives.
                if (!called.contains(u"progress"_s)) called.append(u"progress"_s);
            },
        .onDownloadFailed = [&called] { called.append(u"failed"_s); },
    };
    if (ownOpener) {
        callbacks.onOpenAfterDownload = [&called](QString) -> QCoro::Task<> {
            called.append(u"opened by caller"_s);
            co_return;
        };
    }

    auto shown = FileOpener::showDownloadDialog(m_f->page(), kOpenerKey, u"report.pdf"_s, kOpenerFileBytes,
                                                CacheFileType::file, callbacks);
    switch (choice) {
    case DialogChoice::cancel:
        click(windowItem(u"cancelButton"_s));
        break;
    case DialogChoice::barrier:
        // A point near the window's corner, which the dialog must not cover for this to count as a
        // tap outside.
        QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {}, QPoint(10, 10));
        break;
    case DialogChoice::escape:
        QTest::keyClick(m_f->scene.window(), Qt::Key_Escape);
        break;
    case DialogChoice::download:
        click(windowItem(u"downloadButton"_s));
        break;
    case DialogChoice::downloadAndOpen:
        click(windowItem(u"downloadAndOpenButton"_s));
        break;
    case DialogChoice::pressedByAssistiveTechnology: {
        // The switch is global to the process, so it is turned off again after the press.
        QAccessible::setActive(true);
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(windowItem(u"downloadButton"_s));
        QVERIFY(button && button->actionInterface());
        // Triggers the button through its accessible action with no mouse event, so a button that
        // reacts only to the pointer would fail this row.
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QAccessible::setActive(false);
        break;
    }
    }
    // Waits for the dialog to close, not for the download it may have started.
    runTask(std::move(shown));
    QVERIFY(!windowItem(u"dialogTitle"_s));

    // The download goes on after the dialog, so poll for either final callback. Rows that only
    // close the dialog have nothing to wait for.
    if (!calls.isEmpty()) QTRY_VERIFY(called.contains(u"downloaded"_s) || called.contains(u"failed"_s));
    QCOMPARE(called, calls);
    QCOMPARE(m_f->snackBars(), snackBars);
    QCOMPARE(m_desktop->opened(), opened ? QStringList{cachePath()} : QStringList());
    // Closing without a choice must not have asked the server for the file.
    if (calls.isEmpty()) QCOMPARE(m_f->fileGets(), 0);
}

// Shows that the dialog does not wait for its download: with the answer held, its task still ends
// and only "start" has been called. "downloaded" may come only after the release.
void TestFileOpener::dialogClosesBeforeTheDownloadEnds()
{
    m_f->serve(kOpenerKey, openerFileContent());
    m_f->files->hold(kOpenerKey);
    QStringList called;
    FileOpener::DownloadDialogCallbacks callbacks{
        .onDownloaded = [&called] { called.append(u"downloaded"_s); },
        .onDownloadStart = [&called] { called.append(u"start"_s); },
    };

    auto shown = FileOpener::showDownloadDialog(m_f->page(), kOpenerKey, u"report.pdf"_s, kOpenerFileBytes,
                                                CacheFileType::file, callbacks);
    click(windowItem(u"downloadButton"_s));
    runTask(std::move(shown));
    QVERIFY(!windowItem(u"dialogTitle"_s));
    QCOMPARE(called, QStringList{u"start"_s});

    // Wait for the request first, so that the release meets an answer that is really being held.
    QTRY_COMPARE(m_f->files->getCount(kOpenerKey), 1);
    m_f->files->release(kOpenerKey);
    QTRY_COMPARE(called, (QStringList{u"start"_s, u"downloaded"_s}));
}

BREVANT_TEST_MAIN(TestFileOpener)
#include "tst_file_opener.moc"
