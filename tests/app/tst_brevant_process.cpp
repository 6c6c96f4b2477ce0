#include "test_registry.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <signal.h>
#include <xcb/xcb.h>

using namespace Qt::StringLiterals;

namespace {
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
XcbReply<Reply> xcbReply(Reply *reply)
{
    return XcbReply<Reply>(reply, &std::free);
}

// Whether a top-level window of process `pid` is mapped on this test's X
// display; Qt marks its windows with _NET_WM_PID.
bool hasViewableWindow(qint64 pid)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11->connection();
    static const char kPidAtomName[] = "_NET_WM_PID";
    const auto atom = xcbReply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, sizeof kPidAtomName - 1, kPidAtomName), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE) return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto tree = xcbReply(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree) return false;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const auto property = xcbReply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, children[i], atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!property || xcb_get_property_value_length(property.get()) != 4) continue;
        if (*static_cast<const quint32 *>(xcb_get_property_value(property.get())) != quint32(pid)) continue;
        const auto attributes = xcbReply(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) return true;
    }
    return false;
}
} // namespace

// The built client, started as a user starts it (no server configured, a
// fresh home), shows its window and ends through its orderly exit when the
// system asks it to terminate.
class TestBrevantProcess : public QObject
{
    Q_OBJECT

private slots:
    void sigtermExitsCleanly();
};

void TestBrevantProcess::sigtermExitsCleanly()
{
    if (QGuiApplication::platformName() != "xcb"_L1) QSKIP("needs an X display (the \"gui\" label provides one)");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u".config"_s));
    environment.insert(u"XDG_DATA_HOME"_s, home.filePath(u".local/share"_s));
    environment.insert(u"XDG_CACHE_HOME"_s, home.filePath(u".cache"_s));
    QProcess client;
    client.setProcessEnvironment(environment);
    const auto stopClient = qScopeGuard([&client] {
        if (client.state() == QProcess::NotRunning) return;
        client.kill();
        client.waitForFinished();
    });

    client.start(QStringLiteral(BREVANT_EXECUTABLE), {});
    QVERIFY2(client.waitForStarted(), qPrintable(client.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(hasViewableWindow(client.processId()) || client.state() == QProcess::NotRunning, 30'000);
    QCOMPARE(client.state(), QProcess::Running);

    QCOMPARE(::kill(pid_t(client.processId()), SIGTERM), 0);
    QVERIFY(client.waitForFinished(30'000));
    const QString output = QString::fromUtf8(client.readAllStandardOutput());
    // Killed by the signal, the client would end abnormally; a failed exit step
    // would log an error and leave it running.
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
    // No error on the way either: in particular the tray icon asset was found beside the executable.
    QVERIFY2(!output.contains(u"[ERROR]"_s), qPrintable(output));
}

BREVANT_TEST_MAIN(TestBrevantProcess)
#include "tst_brevant_process.moc"
