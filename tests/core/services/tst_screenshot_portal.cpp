/*
 * Runs ScreenshotService over DesktopRegionCapture and checks what result comes out for a given
 * portal behaviour. A test uses three connections to one private bus: the portal's, the client's
 * and an impostor's. The object and the bus name are registered by the test itself, so it decides
 * whether a portal exists; capture() then drives the round trip through the event loop. The fake
 * portal and the fake picker count their calls, which shows which of the two took the screenshot.
 */
#include "core/services/screenshot_service.h"
#include "fake_region_capture.h"
#include "platform/desktop_region_capture.h"
#include "platform/portal_region_capture.h"
#include "platform/portal_request.h"
#include "private_bus.h"
#include "run_task.h"
#include "test_registry.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
const auto kScreenshotPortalPath = u"/org/freedesktop/portal/desktop"_s;
const auto kScreenshotPortalService = u"org.freedesktop.portal.Desktop"_s;

} // namespace

// In a named namespace: the test class, outside any anonymous namespace, holds these.
namespace ScreenshotPortalTest {
enum class PortalScript {
    picked,            // the user picks a region: response 0 with the file's URI
    pickedBeforeReply, // the response overtakes the call's reply
    cancelled,         // response 1
    endedOtherwise,    // response 2
    notAllowed,        // the call is refused for lack of permission
    brokenBackEnd,     // the call fails
    leaves,            // the portal leaves the bus before it responds
    impostorFirst,     // another program sends a success first, then the portal a cancel
};

// The desktop portal's Screenshot interface as the test scripts it.
class FakeScreenshotPortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
    Q_PROPERTY(uint version READ version)

public:
    // `impostor` is another program on the bus; `witness` the client's connection.
    FakeScreenshotPortal(QDBusConnection bus, QDBusConnection impostor, QDBusConnection witness)
        : m_bus(std::move(bus))
        , m_impostor(std::move(impostor))
        , m_witness(std::move(witness))
    {
    }

    // Read when the call arrives, so a test sets this and the URI before it starts the capture.
    PortalScript script = PortalScript::picked;
    QString uri;
    // Options of the latest call, kept so that the test can check them once the capture has ended.
    QVariantMap options;
    int calls = 0;

    uint version() const { return 2; }

public slots:
    // Qt exports this slot as the D-Bus method of the same name. The returned object path is the
    // request's handle; the outcome comes separately, as a Response signal on that path.
    QDBusObjectPath Screenshot(const QString &parentWindow, const QVariantMap &callOptions)
    {
        Q_UNUSED(parentWindow);
        ++calls;
        options = callOptions;
        // The portal's rule: the caller's unique name without ':' and with '_' for '.'.
        const QString sender = message().service().mid(1).replace(u'.', u'_');
        // A caller named :1.5 with the token t1 gets
        // /org/freedesktop/portal/desktop/request/1_5/t1. The client can work this out before the
        // call, and so can listen before any answer is sent.
        const QString path =
            kScreenshotPortalPath + u"/request/"_s + sender + u'/' + callOptions.value(u"handle_token"_s).toString();
        const QVariantMap picked{{u"uri"_s, uri}};
        switch (script) {
        case PortalScript::picked:
            // Path and results are captured by value because the step runs after this slot has
            // returned.
            later([this, path, picked] { respond(m_bus, path, 0, picked); });
            break;
        case PortalScript::pickedBeforeReply:
            // Sent from inside the slot, so it leaves before Qt sends the return value as the
            // reply. Both use the same connection, which keeps their order.
            respond(m_bus, path, 0, picked);
            break;
        case PortalScript::cancelled:
            later([this, path] { respond(m_bus, path, 1, {}); });
            break;
        case PortalScript::endedOtherwise:
            later([this, path] { respond(m_bus, path, 2, {}); });
            break;
        case PortalScript::notAllowed:
            // Marks the reply as already handled, so Qt does not send the path returned below as a
            // second reply.
            sendErrorReply(u"org.freedesktop.portal.Error.NotAllowed"_s, u"Screenshot not allowed"_s);
            break;
        case PortalScript::brokenBackEnd:
            sendErrorReply(QDBusError::Failed, u"backend crashed"_s);
            break;
        case PortalScript::leaves:
            // The call has been answered with a request path by then, but no Response follows. The
            // loss of the bus name is the only sign the client gets.
            later([this] { m_bus.unregisterService(kScreenshotPortalService); });
            break;
        case PortalScript::impostorFirst:
            // The portal answers once the client's connection has dispatched the impostor's signal.
            m_witness.connect(QString(), path, QString::fromLatin1(PortalRequest::kInterface), u"Response"_s, this,
                              SLOT(onImpostorHeard()));
            // The slot takes no arguments, so the path it must disconnect from and answer on is
            // kept here.
            m_witnessedPath = path;
            // Same path, interface and signal name as a real success; only the sender on the bus
            // differs.
            later([this, path] { respond(m_impostor, path, 0, {{u"uri"_s, u"file:///etc/passwd"_s}}); });
            break;
        }
        return QDBusObjectPath(path);
    }

private slots:
    // Sends the portal's cancel once the impostor's success has been delivered, which fixes the
    // order without a timer. The subscription names no sender, so it has to go first: the portal's
    // own Response on the same path would call this slot again, and that would send yet another
    // one.
    void onImpostorHeard()
    {
        m_witness.disconnect(QString(), m_witnessedPath, QString::fromLatin1(PortalRequest::kInterface), u"Response"_s,
                             this, SLOT(onImpostorHeard()));
        respond(m_bus, m_witnessedPath, 1, {});
    }

private:
    // After the call's reply has gone out.
    void later(std::function<void()> step) { QTimer::singleShot(0, this, std::move(step)); }

    // Takes the connection as a parameter so that the portal and the impostor send the same kind
    // of message under different unique names.
    static void respond(QDBusConnection &bus, const QString &path, uint code, const QVariantMap &results)
    {
        QDBusMessage signal =
            QDBusMessage::createSignal(path, QString::fromLatin1(PortalRequest::kInterface), u"Response"_s);
        // The code must stay a uint: D-Bus types its arguments, and an int would give the signal
        // another signature.
        signal << code << results;
        bus.send(signal);
    }

    // QDBusConnection is a handle, so these copies share the connections that init() opened.
    QDBusConnection m_bus;
    QDBusConnection m_impostor;
    QDBusConnection m_witness;
    QString m_witnessedPath;
};
} // namespace ScreenshotPortalTest
using ScreenshotPortalTest::FakeScreenshotPortal;
using ScreenshotPortalTest::PortalScript;

namespace {

// An absent text becomes an invalid QVariant, which equals the QVariant() in the data rows. An
// empty text that is present stays a valid value and so does not pass for an absent one.
QVariant portalTextOrNull(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}
} // namespace

// The screenshot service over the desktop's capture layer, with a fake
// portal on a private message bus and a fake in-app picker behind it.
class TestScreenshotPortal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // QTest pairs a table with its test through the _data suffix, so the two names must change
    // together.
    void capturesThroughThePortal_data();
    void capturesThroughThePortal();
    void withoutThePortalThePickerCaptures_data();
    void withoutThePortalThePickerCaptures();

private:
    // None when the capture does not end.
    std::optional<ScreenshotResult> capture();

    // One bus serves the whole run; the connections below are opened and closed around each test
    // row.
    PrivateBus m_bus;
    // Optional because QDBusConnection has no default constructor and the connections exist only
    // between init() and cleanup().
    std::optional<QDBusConnection> m_portalBus;
    std::optional<QDBusConnection> m_clientBus;
    std::optional<QDBusConnection> m_impostorBus;
    std::unique_ptr<FakeScreenshotPortal> m_portal;
    // Shared with the capture layer under test, so its call count can still be read after
    // capture() has dropped the service.
    std::shared_ptr<FakeRegionCapture> m_picker;
};

void TestScreenshotPortal::initTestCase()
{
    // A skip in initTestCase() skips the test functions of the whole class.
    if (!m_bus.start()) QSKIP("dbus-daemon cannot run here");
}

void TestScreenshotPortal::cleanupTestCase()
{
    m_bus.stop();
}

// Runs before each data row, so no call count, name or subscription carries over. It registers
// neither the object nor the service name.
void TestScreenshotPortal::init()
{
    m_portalBus = m_bus.connect(u"portal-"_s);
    m_clientBus = m_bus.connect(u"client-"_s);
    m_impostorBus = m_bus.connect(u"impostor-"_s);
    QVERIFY(m_portalBus->isConnected());
    QVERIFY(m_clientBus->isConnected());
    QVERIFY(m_impostorBus->isConnected());
    // The order is portal, impostor, witness. The three have the same type, so a swap would still
    // compile.
    m_portal = std::make_unique<FakeScreenshotPortal>(*m_portalBus, *m_impostorBus, *m_clientBus);
    m_picker = std::make_shared<FakeRegionCapture>();
    // No portal row expects copy or this path, so a result from the picker cannot be mistaken for
    // one from the portal.
    m_picker->answer = [] { return QVariantMap{{u"action"_s, u"copy"_s}, {u"path"_s, u"/picker.png"_s}}; };
}

// Takes the object off the bus before destroying it, and closes the connections last. Rows that
// registered nothing, or whose portal has already left, pass through here too; the results of the
// two calls are ignored.
void TestScreenshotPortal::cleanup()
{
    m_portalBus->unregisterObject(kScreenshotPortalPath);
    m_portalBus->unregisterService(kScreenshotPortalService);
    m_portal.reset();
    // Pointers to the members, so that reset() empties the members themselves and not copies.
    for (auto *bus : {&m_portalBus, &m_clientBus, &m_impostorBus}) {
        PrivateBus::disconnect(**bus);
        bus->reset();
    }
}

// Runs one capture from start to end and spins the event loop meanwhile, which the fake portal
// needs since it lives on the same thread. The service is declared before the task and so outlives
// it.
std::optional<ScreenshotResult> TestScreenshotPortal::capture()
{
    ScreenshotService service(
        std::make_shared<DesktopRegionCapture>(std::make_shared<PortalRegionCapture>(*m_clientBus), m_picker));
    QCoro::Task<ScreenshotResult> capture = service.captureRegion();
    // A capture that never ends would otherwise hold the test until it is killed.
    if (!QTest::qWaitFor([&capture] { return capture.isReady(); })) return std::nullopt;
    return runTask(std::move(capture));
}

void TestScreenshotPortal::capturesThroughThePortal_data()
{
    QTest::addColumn<PortalScript>("script");
    QTest::addColumn<QString>("uri");
    QTest::addColumn<int>("action");
    QTest::addColumn<QVariant>("path");
    QTest::addColumn<QVariant>("message");

    const auto send = int(ScreenshotAction::send);
    const auto error = int(ScreenshotAction::error);
    const auto cancel = int(ScreenshotAction::cancel);
    const QString uri = u"file:///home/u/Pictures/Screenshot%20from%2012.png"_s;
    // The URI above with its escapes decoded: the tail "from%2012.png" is "from", the escape %20
    // for a space, then "12.png".
    const QVariant path(u"/home/u/Pictures/Screenshot from 12.png"_s);

    QTest::newRow("picked: send with the portal's file") << PortalScript::picked << uri << send << path << QVariant();
    QTest::newRow("response ahead of the call's reply")
        << PortalScript::pickedBeforeReply << uri << send << path << QVariant();
    // The URI column is filled here as well, but this script responds with an empty map, so no
    // path is expected.
    QTest::newRow("cancelled in the portal") << PortalScript::cancelled << uri << cancel << QVariant() << QVariant();
    QTest::newRow("ended another way") << PortalScript::endedOtherwise << uri << error << QVariant()
                                       << QVariant(u"截屏失败: 系统截屏未完成 (2)"_s);
    // The result shows the service's own permission text, not the portal's "Screenshot not
    // allowed". The next row differs: there the portal's error text is passed on behind a prefix.
    QTest::newRow("not allowed: the permission text") << PortalScript::notAllowed << uri << error << QVariant()
                                                      << QVariant(u"缺少屏幕录制权限，请在系统设置中开启"_s);
    QTest::newRow("call fails") << PortalScript::brokenBackEnd << uri << error << QVariant()
                                << QVariant(u"截屏失败: 系统截屏服务出错: backend crashed"_s);
    QTest::newRow("no local file") << PortalScript::picked << u"https://example.invalid/a.png"_s << error << QVariant()
                                   << QVariant(u"截屏失败: 系统截屏没有给出本地文件"_s);
    // The script still sends a "uri" entry, but with an empty text, and the outcome is the same as
    // for a remote URI.
    QTest::newRow("no file at all") << PortalScript::picked << QString() << error << QVariant()
                                    << QVariant(u"截屏失败: 系统截屏没有给出本地文件"_s);
    // Otherwise the capture would stay busy for the rest of the session.
    QTest::newRow("portal leaves the bus")
        << PortalScript::leaves << uri << error << QVariant() << QVariant(u"截屏失败: 系统截屏服务已退出"_s);
    // Only the portal's own answer counts, not a file named by another program.
    QTest::newRow("another program answers first")
        << PortalScript::impostorFirst << uri << cancel << QVariant() << QVariant();
}

void TestScreenshotPortal::capturesThroughThePortal()
{
    QFETCH(PortalScript, script);
    QFETCH(QString, uri);
    QFETCH(int, action);
    QFETCH(QVariant, path);
    QFETCH(QVariant, message);
    m_portal->script = script;
    m_portal->uri = uri;
    // The object is registered before the name, so whoever sees the name appear finds the
    // interface already there.
    QVERIFY(m_portalBus->registerObject(kScreenshotPortalPath, m_portal.get(),
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    QVERIFY(m_portalBus->registerService(kScreenshotPortalService));

    const std::optional<ScreenshotResult> result = capture();

    QVERIFY2(result, "the capture did not end");
    QCOMPARE(int(result->action()), action);
    QCOMPARE(portalTextOrNull(result->path()), path);
    QCOMPARE(portalTextOrNull(result->message()), message);
    // One call even when the portal fails: the capture is not retried.
    QCOMPARE(m_portal->calls, 1);
    QCOMPARE(m_portal->options.value(u"interactive"_s), QVariant(true));
    // The fake builds the request path from this token; an empty one would leave a path ending in
    // a slash, which D-Bus does not allow.
    QVERIFY(!m_portal->options.value(u"handle_token"_s).toString().isEmpty());
    // An error or a cancel from the portal is final, and the picker must not open after it.
    QCOMPARE(m_picker->calls, 0);
}

void TestScreenshotPortal::withoutThePortalThePickerCaptures_data()
{
    QTest::addColumn<bool>("portalWithoutScreenshots");

    QTest::newRow("no portal on the bus") << false;
    // A portal whose back ends take no screenshots does not export the interface.
    QTest::newRow("portal without screenshots") << true;
}

void TestScreenshotPortal::withoutThePortalThePickerCaptures()
{
    QFETCH(bool, portalWithoutScreenshots);
    // Registers the name without the object, so the portal is present on the bus but offers no
    // Screenshot interface.
    if (portalWithoutScreenshots) QVERIFY(m_portalBus->registerService(kScreenshotPortalService));

    const std::optional<ScreenshotResult> result = capture();

    QVERIFY2(result, "the capture did not end");
    // The action and path set in init() come back unchanged through the service.
    QCOMPARE(int(result->action()), int(ScreenshotAction::copy));
    QCOMPARE(result->path(), u"/picker.png"_s);
    QCOMPARE(m_picker->calls, 1);
    QCOMPARE(m_portal->calls, 0);
}

BREVANT_TEST_GUILESS_MAIN(TestScreenshotPortal)
#include "tst_screenshot_portal.moc"
