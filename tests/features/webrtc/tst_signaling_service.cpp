#include "core/services/unified_message_router.h"
#include "fake_server_frames.h"
#include "features/webrtc/ice_server_config.h"
#include "features/webrtc/signal_message.h"
#include "features/webrtc/signaling_service.h"
#include "log_capture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The user's call signalling as the router feeds it (repeated invitations
// dropped until the session is answered or over), and the ICE servers calls use.
class TestSignalingService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void passesSignalsOnDroppingRepeatedInvitations_data();
    void passesSignalsOnDroppingRepeatedInvitations();
    void disposeStopsAndForgets();
    void defaultIceServers();
    void stunServerIsASetting();

private:
    // Routes one signal frame of `type` for session `sessionId` (none: without one).
    void route(const QString &type, const QString &sessionId);

    std::unique_ptr<UnifiedMessageRouter> m_router;
    std::unique_ptr<SignalingService> m_signaling;
    QStringList m_received;
};

void TestSignalingService::init()
{
    m_router = std::make_unique<UnifiedMessageRouter>();
    m_router->initialize();
    m_signaling = std::make_unique<SignalingService>(u"u1001"_s, *m_router);
    m_received.clear();
    connect(m_signaling.get(), &SignalingService::signalReceived, this, [this](const SignalMessage &message) {
        m_received.append(signalTypeName(message.type) + u" "_s + message.sessionId.value_or(u"-"_s));
    });
}

void TestSignalingService::cleanup()
{
    m_signaling.reset();
    m_router.reset();
}

void TestSignalingService::route(const QString &type, const QString &sessionId)
{
    QJsonObject frame = FakeServerFrames::callSignal(type, u"u2002"_s, sessionId);
    if (sessionId.isEmpty()) {
        QJsonObject data = frame.value(u"data"_s).toObject();
        data.remove(u"sessionId"_s);
        frame.insert(u"data"_s, data);
    }
    m_router->routeMessage(frame);
    QCoreApplication::processEvents();
}

void TestSignalingService::passesSignalsOnDroppingRepeatedInvitations_data()
{
    QTest::addColumn<QStringList>("frames"); // "type session", session "-" for none
    QTest::addColumn<QStringList>("received");

    QTest::newRow("the same invitation twice")
        << QStringList{u"callInvite s1"_s, u"callInvite s1"_s} << QStringList{u"callInvite s1"_s};
    QTest::newRow("two sessions") << QStringList{u"callInvite s1"_s, u"callInvite s2"_s}
                                  << QStringList{u"callInvite s1"_s, u"callInvite s2"_s};
    QTest::newRow("cancelled, then invited again")
        << QStringList{u"callInvite s1"_s, u"callCancel s1"_s, u"callInvite s1"_s}
        << QStringList{u"callInvite s1"_s, u"callCancel s1"_s, u"callInvite s1"_s};
    QTest::newRow("a ringing answer keeps it remembered")
        << QStringList{u"callInvite s1"_s, u"callRinging s1"_s, u"callInvite s1"_s}
        << QStringList{u"callInvite s1"_s, u"callRinging s1"_s};
    QTest::newRow("invitations without a session are never remembered")
        << QStringList{u"callInvite -"_s, u"callInvite -"_s} << QStringList{u"callInvite -"_s, u"callInvite -"_s};
    QTest::newRow("other signals pass every time")
        << QStringList{u"offer s1"_s, u"offer s1"_s} << QStringList{u"offer s1"_s, u"offer s1"_s};
}

void TestSignalingService::passesSignalsOnDroppingRepeatedInvitations()
{
    QFETCH(QStringList, frames);
    QFETCH(QStringList, received);
    LogCapture log;
    for (const QString &frame : frames) {
        const QStringList parts = frame.split(u' ');
        route(parts.at(0), parts.at(1) == u"-"_s ? QString() : parts.at(1));
    }
    QCOMPARE(m_received, received);
    QCOMPARE(log.contains(u"Ignoring duplicate callInvite for sessionId: s1"_s), received.size() < frames.size());
}

void TestSignalingService::disposeStopsAndForgets()
{
    route(u"callInvite"_s, u"s1"_s);
    QVERIFY(m_signaling->isProcessed(u"s1"_s));
    m_signaling->dispose();
    QVERIFY(!m_signaling->isProcessed(u"s1"_s));
    route(u"callInvite"_s, u"s2"_s);
    QCOMPARE(m_received, QStringList{u"callInvite s1"_s});
}

void TestSignalingService::defaultIceServers()
{
    QTemporaryDir directory;
    const QSettings empty(directory.filePath(u"empty.ini"_s), QSettings::IniFormat);
    const IceServerConfig config = IceServerConfig::defaultConfig(empty);
    QCOMPARE(config, IceServerConfig::defaultConfig(empty));
    const QJsonObject json = config.toJson();
    QCOMPARE(json.value(u"transportPolicy"_s).toString(), u"all"_s);
    const QJsonArray servers = json.value(u"servers"_s).toArray();
    QCOMPARE(servers.size(), 1);
    QCOMPARE(servers.at(0).toObject().value(u"type"_s).toString(), u"stun"_s);
    QCOMPARE(servers.at(0).toObject().value(u"urls"_s).toString(), IceServerConfig::publicStunServer());
    QVERIFY(IceServerConfig::publicStunServer().startsWith(u"stun:"_s));
}

void TestSignalingService::stunServerIsASetting()
{
    QTemporaryDir directory;
    QSettings settings(directory.filePath(u"client.ini"_s), QSettings::IniFormat);
    settings.setValue(u"deployment/stunServer"_s, u" stun:stun.example.org:3478 "_s);
    const IceServerConfig config = IceServerConfig::defaultConfig(settings);
    QCOMPARE(config.servers.size(), 1);
    QCOMPARE(config.servers.at(0).urls, u"stun:stun.example.org:3478"_s);
    QVERIFY(config !=
            IceServerConfig::defaultConfig(QSettings(directory.filePath(u"none.ini"_s), QSettings::IniFormat)));
}

BREVANT_TEST_GUILESS_MAIN(TestSignalingService)
#include "tst_signaling_service.moc"
