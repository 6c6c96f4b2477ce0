/*
 * Sends message toasts through the notification service and the desktop notifier, then checks both
 * directions: the arguments that reach a fake server's Notify, and the signals that come back as
 * clicks. Notifier and server hold separate connections, so calls and signals cross the bus as
 * between two programs. Opening the connections is left to init, but a test registers the server
 * itself, so that one can start without it. The ids the server hands out tie later signals to
 * their toasts.
 */
#include "core/services/message_notification_service.h"
#include "log_capture.h"
#include "platform/freedesktop_desktop_notifier.h"
#include "private_bus.h"
#include "recording_message_sound.h"
#include "run_task.h"
#include "test_registry.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

// One Notify call as the notification service received it.
struct NotifyCall
{
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
};

// The desktop's notification service as the test sets it up.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList capabilities{u"body"_s, u"actions"_s};
    QList<NotifyCall> calls;
    // Raised before each answer, so a test's first toast gets 41 and its second 42; the tests take
    // the ids for their signals from here.
    uint lastId = 40;

public slots:
    QStringList GetCapabilities() { return capabilities; }

    // The parameter types make up the bus signature, susssasa{sv}i, so changing one would stop the
    // method from matching the notifier's call.
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout)
    {
        calls.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
        return ++lastId;
    }
};

namespace {
const QString kNotificationsPath = QString::fromLatin1(FreedesktopDesktopNotifier::kPath);
const QString kNotificationsInterface = QString::fromLatin1(FreedesktopDesktopNotifier::kInterface);

QDBusMessage notificationSignal(const QString &name, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createSignal(kNotificationsPath, kNotificationsInterface, name);
    message.setArguments(arguments);
    return message;
}

// Returns once the bus has handled everything `connection` sent before.
void roundTrip(const QDBusConnection &connection)
{
    // The call blocks until the bus replies, and the bus handles one connection's messages in
    // order, so signals sent earlier have been passed on by then. The answer itself is not used.
    connection.interface()->isServiceRegistered(u"org.freedesktop.DBus"_s);
}
} // namespace

// Message toasts through the real org.freedesktop.Notifications backend,
// against a fake notification service on a private message bus: what Notify
// carries, clicks matched to their toast's payload, and a desktop without
// the service.
class TestFreedesktopDesktopNotifier : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void toastArrivesSilentAndShortLived_data();
    void toastArrivesSilentAndShortLived();
    void clickReportsTheToastsPayload();
    void signalsThatAreNotAClickOnOurToastAreIgnored_data();
    void signalsThatAreNotAClickOnOurToastAreIgnored();
    void withoutTheServiceOneLineAndTheNextToastTriesAgain_data();
    void withoutTheServiceOneLineAndTheNextToastTriesAgain();

private:
    void registerServer();
    // A message toast shown through the service as the chat store asks for it.
    void notify(FreedesktopDesktopNotifier &notifier, const QString &body, const QString &messageId);

    PrivateBus m_bus;
    std::optional<QDBusConnection> m_serverBus;
    std::optional<QDBusConnection> m_clientBus;
    std::unique_ptr<FakeNotificationServer> m_server;
    QStringList m_events;
};

void TestFreedesktopDesktopNotifier::initTestCase()
{
    if (!m_bus.start()) QSKIP("dbus-daemon cannot run here");
}

void TestFreedesktopDesktopNotifier::cleanupTestCase()
{
    m_bus.stop();
}

void TestFreedesktopDesktopNotifier::init()
{
    m_serverBus = m_bus.connect(u"notification-server-"_s);
    m_clientBus = m_bus.connect(u"notifier-"_s);
    QVERIFY(m_serverBus->isConnected());
    QVERIFY(m_clientBus->isConnected());
    m_events.clear();
}

void TestFreedesktopDesktopNotifier::cleanup()
{
    // Empty when the test registered no server, as in the row without a session bus. The object
    // leaves the bus before it is destroyed, so no call can be routed to a dead one.
    if (m_server) {
        m_serverBus->unregisterObject(kNotificationsPath);
        m_serverBus->unregisterService(QString::fromLatin1(FreedesktopDesktopNotifier::kService));
        m_server.reset();
    }
    PrivateBus::disconnect(*m_serverBus);
    PrivateBus::disconnect(*m_clientBus);
    m_serverBus.reset();
    m_clientBus.reset();
}

void TestFreedesktopDesktopNotifier::registerServer()
{
    m_server = std::make_unique<FakeNotificationServer>();
    // Object first, then the name: whoever finds the service by its name also finds the object
    // behind it.
    QVERIFY(m_serverBus->registerObject(kNotificationsPath, m_server.get(), QDBusConnection::ExportAllSlots));
    QVERIFY(m_serverBus->registerService(QString::fromLatin1(FreedesktopDesktopNotifier::kService)));
}

void TestFreedesktopDesktopNotifier::notify(FreedesktopDesktopNotifier &notifier, const QString &body,
                                            const QString &messageId)
{
    // Sound and service last only for this call while the notifier stays with the test, so later
    // clicks are watched on the notifier.
    RecordingMessageSound sound(m_events);
    MessageNotificationService service(MessageNotificationServices{.notifier = &notifier, .sound = &sound});
    MessageNotification message{
        .title = u"Brevant"_s, .body = body, .conversationId = u"sc_u1_u2"_s, .messageId = messageId};
    runTask(service.notifyNewMessage(false, true, message));
}

void TestFreedesktopDesktopNotifier::toastArrivesSilentAndShortLived_data()
{
    QTest::addColumn<bool>("bodyMarkup");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("sent");

    // Holds a tag, a bare ampersand and a quoted attribute, so the markup row covers angle
    // brackets, ampersands and double quotes.
    const QString text = u"李雷: <b>a</b> & <img src=\"http://127.0.0.1/x.png\"/>"_s;
    QTest::newRow("plain-text service: the body as written") << false << text << text;
    // A message must not turn into markup (or fetch a picture) on a service that reads it.
    QTest::newRow("markup service: the body escaped")
        << true << text << u"李雷: &lt;b&gt;a&lt;/b&gt; &amp; &lt;img src=&quot;http://127.0.0.1/x.png&quot;/&gt;"_s;
}

void TestFreedesktopDesktopNotifier::toastArrivesSilentAndShortLived()
{
    QFETCH(bool, bodyMarkup);
    QFETCH(QString, body);
    QFETCH(QString, sent);
    registerServer();
    if (bodyMarkup) m_server->capabilities.append(u"body-markup"_s);
    FreedesktopDesktopNotifier notifier(*m_clientBus);

    notify(notifier, body, u"m-1"_s);

    QCOMPARE(m_server->calls.size(), 1);
    const NotifyCall &call = m_server->calls.constFirst();
    QCOMPARE(call.appName, u"Brevant"_s);
    QCOMPARE(call.replacesId, 0u);
    QCOMPARE(call.summary, u"Brevant"_s);
    QCOMPARE(call.body, sent);
    // No buttons: the default action is the click on the toast itself.
    QCOMPARE(call.actions, (QStringList{u"default"_s, QString()}));
    // The server is asked to stay silent because the client plays its own sound, which the last
    // check expects exactly once.
    QCOMPARE(call.hints.value(u"suppress-sound"_s), QVariant(true));
    // In milliseconds. Zero would keep the toast until it is dismissed and -1 would leave the time
    // to the server, so both fail here.
    QVERIFY2(call.expireTimeout > 0 && call.expireTimeout <= 10'000, qPrintable(QString::number(call.expireTimeout)));
    QCOMPARE(m_events, QStringList{u"sound"_s});
}

void TestFreedesktopDesktopNotifier::clickReportsTheToastsPayload()
{
    registerServer();
    FreedesktopDesktopNotifier notifier(*m_clientBus);
    QSignalSpy clicks(&notifier, &DesktopNotifier::activated);
    notify(notifier, u"first"_s, u"m-1"_s);
    notify(notifier, u"second"_s, u"m-2"_s);
    // Ids 41 and 42 were given out, so this is 41. Clicking the older toast shows that payloads
    // are kept per id, not just for the latest toast.
    const uint firstId = m_server->lastId - 1;

    QVERIFY(m_serverBus->send(notificationSignal(u"ActionInvoked"_s, {firstId, u"default"_s})));

    QTRY_COMPARE(clicks.size(), 1);
    QCOMPARE(clicks.constFirst().constFirst().toString(), u"{\"conversationId\":\"sc_u1_u2\",\"messageId\":\"m-1\"}"_s);
}

void TestFreedesktopDesktopNotifier::signalsThatAreNotAClickOnOurToastAreIgnored_data()
{
    QTest::addColumn<QString>("signal");
    QTest::addColumn<int>("idOffset"); // from our toast's id
    QTest::addColumn<QString>("actionKey");
    QTest::addColumn<bool>("fromAnotherProgram");

    QTest::newRow("another program's notification") << u"ActionInvoked"_s << 7 << u"default"_s << false;
    QTest::newRow("an action other than the click") << u"ActionInvoked"_s << 0 << u"reply"_s << false;
    QTest::newRow("a program that does not own the service") << u"ActionInvoked"_s << 0 << u"default"_s << true;
    QTest::newRow("our toast was closed before") << u"NotificationClosed"_s << 0 << QString() << false;
}

void TestFreedesktopDesktopNotifier::signalsThatAreNotAClickOnOurToastAreIgnored()
{
    QFETCH(QString, signal);
    QFETCH(int, idOffset);
    QFETCH(QString, actionKey);
    QFETCH(bool, fromAnotherProgram);
    registerServer();
    FreedesktopDesktopNotifier notifier(*m_clientBus);
    QSignalSpy clicks(&notifier, &DesktopNotifier::activated);
    notify(notifier, u"ours"_s, u"m-1"_s);
    const uint ourId = m_server->lastId;

    // The intruder sends the same path, interface, id and action as a real click; only the sending
    // connection tells the two apart.
    const QDBusConnection sender = fromAnotherProgram ? m_bus.connect(u"intruder-"_s) : *m_serverBus;
    // With our toast at 41, an offset of 7 names 48, an id the notifier was never given; an offset
    // of 0 names our own toast.
    const QVariantList arguments = signal == u"NotificationClosed"_s ? QVariantList{ourId, 2u} // closed by the user
                                                                     : QVariantList{ourId + idOffset, actionKey};
    QVERIFY(sender.send(notificationSignal(signal, arguments)));
    // The bus promises no order between two connections. Without this wait the intruder's signal
    // could arrive after the marker's click, and the count would be taken before it was put to the
    // test.
    roundTrip(sender);
    // A real click on the toast after it, from the service: reported, unless it was closed.
    QVERIFY(m_serverBus->send(notificationSignal(u"ActionInvoked"_s, {ourId, u"default"_s})));
    notify(notifier, u"marker"_s, u"m-2"_s);
    QVERIFY(m_serverBus->send(notificationSignal(u"ActionInvoked"_s, {m_server->lastId, u"default"_s})));

    // An ignored signal gives nothing to wait for. The marker's click is sent last, so once it is
    // reported, the signals before it have reached the notifier too.
    QTRY_VERIFY(!clicks.isEmpty() && clicks.constLast().constFirst().toString().contains(u"\"messageId\":\"m-2\""_s));
    // The real click on 41 and the marker's on 42 make 2, and a wrongly reported signal would make
    // 3. After a close, 41 no longer counts, which leaves the marker's 1.
    const int expected = signal == u"NotificationClosed"_s ? 1 : 2;
    QCOMPARE(clicks.size(), expected);
    if (fromAnotherProgram) PrivateBus::disconnect(sender);
}

void TestFreedesktopDesktopNotifier::withoutTheServiceOneLineAndTheNextToastTriesAgain_data()
{
    QTest::addColumn<bool>("busConnected");
    QTest::addColumn<QString>("line");

    // The expected line stops after the error's name: the bus's own wording follows it and is not
    // compared.
    QTest::newRow("no notification service")
        << true
        << u"[WARNING] [MessageNotificationService] 桌面通知初始化失败: no desktop notification service: "
           "org.freedesktop.DBus.Error.ServiceUnknown: "_s;
    QTest::newRow("no session bus")
        << false << u"[WARNING] [MessageNotificationService] 桌面通知初始化失败: no D-Bus session bus"_s;
}

void TestFreedesktopDesktopNotifier::withoutTheServiceOneLineAndTheNextToastTriesAgain()
{
    QFETCH(bool, busConnected);
    QFETCH(QString, line);
    const QDBusConnection bus =
        busConnected ? *m_clientBus
                     : QDBusConnection::connectToBus(u"unix:path=/nonexistent/bus"_s, u"no-bus-notifier"_s);
    FreedesktopDesktopNotifier notifier(bus);
    RecordingMessageSound sound(m_events);
    // One service and one notifier carry both toasts, unlike in notify(), so the second toast
    // shows that a failed setup is tried again.
    MessageNotificationService service(MessageNotificationServices{.notifier = &notifier, .sound = &sound});
    LogCapture log;

    MessageNotification first{.title = u"Brevant"_s, .body = u"one"_s, .messageId = u"m-1"_s};
    runTask(service.notifyNewMessage(false, true, first));
    QCOMPARE(log.lines().size(), 1);
    QVERIFY2(log.linesWithoutStamps().constFirst().startsWith(line), qPrintable(log.joined()));
    // The sound plays even though no toast could be shown.
    QCOMPARE(m_events, QStringList{u"sound"_s});
    if (!busConnected) {
        // This connection was opened here under its own name, so cleanup does not close it.
        QDBusConnection::disconnectFromBus(bus.name());
        return;
    }

    // The service comes up: the next toast sets the notifier up and shows.
    registerServer();
    MessageNotification second{.title = u"Brevant"_s, .body = u"two"_s, .messageId = u"m-2"_s};
    runTask(service.notifyNewMessage(false, true, second));
    QCOMPARE(m_server->calls.size(), 1);
    QCOMPARE(m_server->calls.constFirst().body, u"two"_s);
    // Still only the first toast's warning: the second added none.
    QCOMPARE(log.lines().size(), 1);
}

BREVANT_TEST_GUILESS_MAIN(TestFreedesktopDesktopNotifier)
#include "tst_freedesktop_desktop_notifier.moc"
