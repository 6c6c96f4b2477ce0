/*
 * Runs the client as a separate process in a home folder of its own and watches it from outside
 * through the test's X11 connection. Preferences are written into that home before start, which
 * points the child's environment there. Each look at the screen finds the window afresh by process
 * id, grabs its pixels and samples them for anything brighter than black; waitForDrawnFrame
 * repeats this until it succeeds, the client ends or time runs out.
 */
#include "client_process.h"

#include "build_paths.h"
#include "process_memory.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QSettings>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

using namespace Qt::StringLiterals;

namespace {
// XCB hands out replies allocated with malloc, so they must be released with free, not delete. A
// failed request gives a null reply, which is why the callers test each one.
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
XcbReply<Reply> xcbReply(Reply *reply)
{
    return XcbReply<Reply>(reply, &std::free);
}

xcb_connection_t *xcbConnection()
{
    // The X11 interface is null when the test itself runs on another platform plugin; callers then
    // report no window.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}
} // namespace

ClientProcess::ClientProcess(QString executable, QStringList arguments)
    : m_executable(fromTestExecutableFolder(executable))
    , m_arguments(std::move(arguments))
{
}

ClientProcess::~ClientProcess()
{
    if (m_process.state() == QProcess::NotRunning) return;
    // The client is killed and waited for here, before the members, its home folder among them,
    // are destroyed.
    m_process.kill();
    m_process.waitForFinished();
}

void ClientProcess::setPreference(const QString &key, const QVariant &value)
{
    // This is the file the client finds through the XDG_CONFIG_HOME set in start. The local
    // QSettings writes it when destroyed, so the value is on disk on return.
    QSettings settings(m_home.filePath(u".config/Brevant/Brevant.conf"_s), QSettings::IniFormat);
    settings.setValue(key, value);
}

bool ClientProcess::start()
{
    if (!m_home.isValid()) return false;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, m_home.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, m_home.filePath(u".config"_s));
    environment.insert(u"XDG_DATA_HOME"_s, m_home.filePath(u".local/share"_s));
    environment.insert(u"XDG_CACHE_HOME"_s, m_home.filePath(u".cache"_s));
    // Otherwise the client would inherit the test's platform choice; with offscreen, for example,
    // it would have no X11 window to find.
    environment.remove(u"QT_QPA_PLATFORM"_s);
    m_process.setProcessEnvironment(environment);
    m_process.start(m_executable, m_arguments);
    return m_process.waitForStarted();
}

// Looks through the direct children of the root window, so it relies on no window manager having
// put the client's window into a frame. Any failed request counts as no window and gives 0.
quint32 ClientProcess::viewableWindow() const
{
    xcb_connection_t *connection = xcbConnection();
    const qint64 pid = m_process.processId();
    if (!connection || pid <= 0) return 0;
    static const char kPidAtomName[] = "_NET_WM_PID";
    // The 1 means that the atom is looked up but not created; if it does not exist, no window can
    // carry the property yet. The length leaves out the terminating zero.
    const auto atom = xcbReply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, sizeof kPidAtomName - 1, kPidAtomName), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE) return 0;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto tree = xcbReply(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree) return 0;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        // Asks for one 32-bit unit, so a window with a usable process id gives exactly 4 bytes and
        // one without the property gives 0.
        const auto property = xcbReply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, children[i], atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!property || xcb_get_property_value_length(property.get()) != 4) continue;
        if (*static_cast<const quint32 *>(xcb_get_property_value(property.get())) != quint32(pid)) continue;
        const auto attributes = xcbReply(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        // The main window, not the tray icon's or a tool window.
        const auto geometry =
            xcbReply(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, children[i]), nullptr));
        if (geometry && geometry->width >= 100 && geometry->height >= 100) return children[i];
    }
    return 0;
}

QImage ClientProcess::grabWindow() const
{
    xcb_connection_t *connection = xcbConnection();
    const xcb_window_t window = viewableWindow();
    if (!connection || !window) return {};
    const auto geometry = xcbReply(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry || geometry->depth != 24) return {};
    const auto image = xcbReply(xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width, geometry->height, ~0u),
        nullptr));
    if (!image) return {};
    // A 24-bit Z pixmap on Xvfb: 32 bits per pixel, BGRX in memory.
    const int width = geometry->width;
    const int height = geometry->height;
    // A window of 800 by 600 needs 1,920,000 bytes; a shorter reply would be read past its end.
    if (xcb_get_image_data_length(image.get()) < width * height * 4) return {};
    // The QImage only points into the reply, which is freed on return, so the pixels must be
    // copied out.
    return QImage(xcb_get_image_data(image.get()), width, height, width * 4, QImage::Format_RGB32).copy();
}

bool ClientProcess::hasDrawnFrame() const
{
    const QImage image = grabWindow();
    if (image.isNull()) return false;
    // Every eighth pixel of every eighth line is enough: 7,500 samples for 800 by 600. Black has a
    // grey value of 0, so a frame with nothing above 16 still counts as not drawn.
    for (int y = 0; y < image.height(); y += 8) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += 8) {
            if (qGray(line[x]) > 16) return true;
        }
    }
    return false;
}

bool ClientProcess::waitForDrawnFrame(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The picture is checked before the deadline, so even a timeout of 0 gets one look.
    while (!hasDrawnFrame()) {
        if (m_process.state() != QProcess::Running || deadline.hasExpired()) return false;
        QTest::qWait(2);
    }
    return true;
}

QString ClientProcess::failureReport()
{
    QString report;
    if (m_process.state() == QProcess::Running) {
        const quint32 window = viewableWindow();
        report = window ? u"the client runs; its window %1 is still black"_s.arg(window)
                        : u"the client runs without a viewable window"_s;
    } else {
        report =
            u"the client ended (exit status %1, code %2)"_s.arg(int(m_process.exitStatus())).arg(m_process.exitCode());
    }
    // Reading takes the output out of the process object, so a second report holds just what came
    // since. The last 4000 bytes are kept, as the end is nearest to the failure.
    const QByteArray output = m_process.readAllStandardOutput() + m_process.readAllStandardError();
    return report + u"; its output:\n"_s + QString::fromUtf8(output.right(4000));
}

qint64 ClientProcess::residentKiB() const
{
    // The process id is 0 when the client is not running.
    return ProcessMemory::statusKiB("VmRSS", m_process.processId());
}
