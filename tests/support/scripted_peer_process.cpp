/*
 * Runs the test executable again as a child process that acts as a signed-in user of the fake
 * server. start registers a session with fresh keys, hands them and the script over in environment
 * variables, and waits for the child's "ready" line. Output marked "peer: " gathers in m_lines,
 * which decodedVideoFrames searches; it grows only while this process's event loop runs.
 */
#include "scripted_peer_process.h"

#include "fake_brevant_server.h"
#include "server_crypto.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

ScriptedPeerProcess::~ScriptedPeerProcess()
{
    if (!m_process) return;
    m_process->kill();
    // Gives the killed child up to 5 s to go, so that the QProcess is not destroyed while it still
    // runs.
    m_process->waitForFinished(5000);
}

bool ScriptedPeerProcess::start(FakeBrevantServer &server, const QString &userId, const QMap<QString, QString> &script)
{
    const ServerCrypto::Keys keys{
        .aesKey = ServerCrypto::randomBytes(32), .hmacKey = ServerCrypto::randomBytes(32), .keyVersion = u"1"_s};
    const QString deviceKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString token = u"token-peer-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The server has to know the session before the child connects with its token.
    server.addSession(FakeSession{.token = token, .userId = userId, .deviceKey = deviceKey, .keys = keys});
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(m_process.get(), &QProcess::readyReadStandardOutput, this, [this] {
        // One signal may bring several lines or half a line; an unfinished one stays buffered
        // until its newline arrives.
        while (m_process->canReadLine()) {
            const QString line = QString::fromUtf8(m_process->readLine()).trimmed();
            if (line.startsWith("peer: "_L1)) m_lines << line.mid(6);
        }
    });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"BREVANT_PEER_HOST"_s, server.host());
    environment.insert(u"BREVANT_PEER_USER"_s, userId);
    environment.insert(u"BREVANT_PEER_TOKEN"_s, token);
    environment.insert(u"BREVANT_PEER_AES"_s, ServerCrypto::keyText(keys.aesKey));
    environment.insert(u"BREVANT_PEER_HMAC"_s, ServerCrypto::keyText(keys.hmacKey));
    environment.insert(u"BREVANT_PEER_KEY_VERSION"_s, keys.keyVersion);
    environment.insert(u"BREVANT_PEER_DEVICE_KEY"_s, deviceKey);
    // Script entries go in after the fixed ones, so an entry named "USER" would replace the user
    // id set above.
    for (auto it = script.cbegin(); it != script.cend(); ++it)
        environment.insert(u"BREVANT_PEER_"_s + it.key(), it.value());
    // The peer answers until it is killed.
    environment.insert(u"QTEST_FUNCTION_TIMEOUT"_s, u"900000"_s);
    m_process->setProcessEnvironment(environment);
    m_process->start(QCoreApplication::applicationFilePath(), {m_program});
    if (!m_process->waitForStarted(10'000)) return false;
    QElapsedTimer waited;
    waited.start();
    // qWait runs the event loop, which lets the handler above fill m_lines. The wait ends early if
    // the child exits, and after 20 s at the latest.
    while (!m_lines.contains(u"ready"_s) && m_process->state() != QProcess::NotRunning && waited.elapsed() < 20'000)
        QTest::qWait(20);
    return m_lines.contains(u"ready"_s);
}

qint64 ScriptedPeerProcess::decodedVideoFrames() const
{
    static const QRegularExpression figure(u"^decoded video=(\\d+)"_s);
    // Searches from the newest line back: "decoded video=120" after "decoded video=80" gives 120.
    for (qsizetype i = m_lines.size() - 1; i >= 0; --i)
        if (const auto match = figure.match(m_lines.at(i)); match.hasMatch()) return match.captured(1).toLongLong();
    return 0;
}

void ScriptedPeerProcess::tell(const QString &line)
{
    if (m_process) m_process->write((line + u'\n').toUtf8());
}
