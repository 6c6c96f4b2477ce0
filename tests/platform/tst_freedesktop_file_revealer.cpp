/*
 * Checks that revealing a file asks the file manager on D-Bus first, and falls back to xdg-open on
 * the file's folder when nobody answers or the call is refused. init() gives each data row two
 * connections to the private bus, one for the fake service and one for the revealer, and a new
 * temporary folder. The fake records the URIs it is asked to show and a callback records the
 * launches, so a test reads both to see which way was taken.
 */
#include "core/services/file_manager.h"
#include "platform/freedesktop_file_revealer.h"
#include "private_bus.h"
#include "run_task.h"
#include "test_registry.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

// In a named namespace: the test class, outside any anonymous namespace, holds these.
namespace FileRevealerTest {
// The file manager's D-Bus interface as the test sets it up.
class FakeFileManager1 : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QList<QStringList> calls;
    bool refuse = false;

public slots:
    // Qt exports the slot under its own name, with a D-Bus signature built from the parameter
    // types (a string array and a string), so both must match what the revealer sends. A refused
    // call is recorded too, as the append comes first.
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        calls.append(uris);
        if (refuse) sendErrorReply(QDBusError::Failed, u"cannot show"_s);
    }
};

struct Launch
{
    QString program;
    QStringList arguments;
};
} // namespace FileRevealerTest
using FileRevealerTest::FakeFileManager1;
using FileRevealerTest::Launch;

// Showing a file in the file manager, against a fake FileManager1 on a
// private message bus: the path travels as one file URI or one argument.
class TestFreedesktopFileRevealer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void showsTheFileOverDBus_data();
    void showsTheFileOverDBus();
    void opensTheFolderWithoutAFileManager_data();
    void opensTheFolderWithoutAFileManager();

private:
    // A file of that name in the test's folder.
    QString makeFile(const QString &name);
    FreedesktopFileRevealer revealer();

    PrivateBus m_bus;
    std::optional<QDBusConnection> m_serviceBus;
    std::optional<QDBusConnection> m_clientBus;
    std::unique_ptr<FakeFileManager1> m_fileManager;
    std::unique_ptr<QTemporaryDir> m_folder;
    QList<Launch> m_launches;
    bool m_launchResult = true;
};

void TestFreedesktopFileRevealer::initTestCase()
{
    if (!m_bus.start()) QSKIP("dbus-daemon cannot run here");
}

void TestFreedesktopFileRevealer::cleanupTestCase()
{
    m_bus.stop();
}

void TestFreedesktopFileRevealer::init()
{
    m_serviceBus = m_bus.connect(u"file-manager-"_s);
    m_clientBus = m_bus.connect(u"revealer-"_s);
    QVERIFY(m_serviceBus->isConnected());
    QVERIFY(m_clientBus->isConnected());
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    // One test object serves all rows, so a launch or a false result left by one row would
    // otherwise reach the next.
    m_launches.clear();
    m_launchResult = true;
}

void TestFreedesktopFileRevealer::cleanup()
{
    // Null in the rows that put no fake on the bus. Otherwise object and name are withdrawn while
    // the connection still exists, and only then is the fake destroyed.
    if (m_fileManager) {
        m_serviceBus->unregisterObject(QString::fromLatin1(FreedesktopFileRevealer::kPath));
        m_serviceBus->unregisterService(QString::fromLatin1(FreedesktopFileRevealer::kService));
        m_fileManager.reset();
    }
    PrivateBus::disconnect(*m_serviceBus);
    PrivateBus::disconnect(*m_clientBus);
    m_serviceBus.reset();
    m_clientBus.reset();
    m_folder.reset();
}

// The name may contain a slash: its folders are made first, since opening a file for writing does
// not create them. Returns an empty string when the file cannot be opened, which the callers
// check.
QString TestFreedesktopFileRevealer::makeFile(const QString &name)
{
    const QString path = m_folder->path() + u'/' + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write("x");
    return path;
}

FreedesktopFileRevealer TestFreedesktopFileRevealer::revealer()
{
    // Records the request instead of starting a program. It captures this test object and reads
    // m_launchResult only when called, so a revealer must not outlive the object.
    return FreedesktopFileRevealer(*m_clientBus, [this](const QString &program, const QStringList &arguments) {
        m_launches.append({program, arguments});
        return m_launchResult;
    });
}

void TestFreedesktopFileRevealer::showsTheFileOverDBus_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << u"report.pdf"_s;
    QTest::newRow("shell's characters") << u"it's \"a\" $HOME `id`; rm -rf x.txt"_s;
    QTest::newRow("URL's characters") << u"a#b?c%20d&e=f.txt"_s;
    QTest::newRow("spaces and CJK") << u"季度 报告 (1).docx"_s;
    QTest::newRow("leading dash") << u"-rf"_s;
}

void TestFreedesktopFileRevealer::showsTheFileOverDBus()
{
    QFETCH(QString, name);
    m_fileManager = std::make_unique<FakeFileManager1>();
    QVERIFY(m_serviceBus->registerObject(QString::fromLatin1(FreedesktopFileRevealer::kPath), m_fileManager.get(),
                                         QDBusConnection::ExportAllSlots));
    QVERIFY(m_serviceBus->registerService(QString::fromLatin1(FreedesktopFileRevealer::kService)));
    const QString path = makeFile(name);
    QVERIFY(!path.isEmpty());

    // Through the file cache's own call, as the product makes it.
    FileManager manager(FileManagerOptions{.documentsDir = m_folder->path(),
                                           .revealer = std::make_shared<FreedesktopFileRevealer>(revealer())});
    QVERIFY(runTask(manager.openContainingFolder(path)));

    QCOMPARE(m_fileManager->calls.size(), 1);
    const QStringList uris = m_fileManager->calls.first();
    QCOMPARE(uris.size(), 1);
    // Strict parsing rejects unescaped spaces instead of mending them. The way back to a path then
    // shows the escaping: in a#b?c%20d&e=f.txt a bare # would end the path after the a, and a bare
    // %20 would come back as a space, so it has to travel as %2520.
    const QUrl uri(uris.first(), QUrl::StrictMode);
    QVERIFY(uri.isValid());
    QCOMPARE(uri.scheme(), u"file"_s);
    QCOMPARE(uri.toLocalFile(), path);
    // A call the file manager accepted must not be followed by the fallback as well.
    QVERIFY(m_launches.isEmpty());
}

void TestFreedesktopFileRevealer::opensTheFolderWithoutAFileManager_data()
{
    QTest::addColumn<bool>("fileManagerRefuses"); // else there is none on the bus
    QTest::addColumn<bool>("launched");
    QTest::newRow("no file manager") << false << true;
    QTest::newRow("the file manager refuses") << true << true;
    QTest::newRow("xdg-open does not start") << false << false;
}

void TestFreedesktopFileRevealer::opensTheFolderWithoutAFileManager()
{
    QFETCH(bool, fileManagerRefuses);
    QFETCH(bool, launched);
    if (fileManagerRefuses) {
        m_fileManager = std::make_unique<FakeFileManager1>();
        m_fileManager->refuse = true;
        QVERIFY(m_serviceBus->registerObject(QString::fromLatin1(FreedesktopFileRevealer::kPath), m_fileManager.get(),
                                             QDBusConnection::ExportAllSlots));
        QVERIFY(m_serviceBus->registerService(QString::fromLatin1(FreedesktopFileRevealer::kService)));
    }
    // One column sets both the callback's answer and the result expected of reveal(): in the last
    // row both ways fail, so it yields false.
    m_launchResult = launched;
    // The slash makes a folder named dir; $(touch pwned) with the file inside. Only the folder's
    // path is expected below, and a shell in between would split it at the semicolon or run the
    // command.
    const QString path = makeFile(u"dir; $(touch pwned)/it's `x`.txt"_s);
    QVERIFY(!path.isEmpty());

    FreedesktopFileRevealer fileRevealer = revealer();
    QCOMPARE(runTask(fileRevealer.reveal(path)), launched);
    QCOMPARE(m_launches.size(), 1);
    QCOMPARE(m_launches.first().program, u"xdg-open"_s);
    // The folder as one argument, exactly as on disk.
    QCOMPARE(m_launches.first().arguments, QStringList{QFileInfo(path).absolutePath()});
}

BREVANT_TEST_GUILESS_MAIN(TestFreedesktopFileRevealer)
#include "tst_freedesktop_file_revealer.moc"
