/*
 * Runs a Python script as a child process and relays JSON lines between it and the client of a
 * fake conference endpoint. The client's text frames go to the script's standard input; each line
 * the script prints becomes a frame for the client, a stored event, or stray output kept with its
 * standard error. Output is taken in through QProcess signals, so a test has to keep the event
 * loop running for events to arrive. Frames that come before start() has created the process are
 * dropped.
 */
#include "aiortc_sfu_process.h"

#include "fake_conference_endpoint.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

QString AiortcSfuProcess::unavailableReason()
{
    const QString python = QString::fromLatin1(kPython);
    if (!QFileInfo(python).isExecutable()) return python + u" is missing"_s;
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(python, {u"-c"_s, u"import aiortc, aioice, av"_s});
    // The exit status is checked besides the code, because a crashed interpreter has no meaningful
    // exit code. With the channels merged, a Python traceback is in the same buffer, and its last
    // line, the one that names the import error, ends the reason.
    if (!probe.waitForFinished(30'000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return python + u" cannot import aiortc (Debian package python3-aiortc): "_s +
               QString::fromUtf8(probe.readAll()).trimmed().section(u'\n', -1);
    return {};
}

AiortcSfuProcess::AiortcSfuProcess(FakeConferenceEndpoint &endpoint, QString script)
    : m_endpoint(endpoint)
    , m_script(std::move(script))
{
    m_endpoint.setScripted(false);
    connect(&m_endpoint, &FakeConferenceEndpoint::frameReceived, this, [this](const FakeConferenceFrame &frame) {
        if (frame.binary || !m_process) return;
        // Answers go to whichever connection sent text last, so a client that reconnects takes
        // over with its first frame.
        m_clientConnection = frame.connectionId;
        // One frame a line: compact JSON holds no line break.
        const QByteArray compact = QJsonDocument::fromJson(frame.text.toUtf8()).toJson(QJsonDocument::Compact);
        m_process->write(compact + '\n');
    });
}

AiortcSfuProcess::~AiortcSfuProcess()
{
    if (!m_process) return;
    // Disconnected first, because waitForFinished() can still emit output signals, and their
    // handlers would run on an object that is being destroyed.
    m_process->disconnect(this);
    m_process->kill();
    m_process->waitForFinished(5000);
}

bool AiortcSfuProcess::start(const QStringList &members)
{
    m_process = std::make_unique<QProcess>();
    connect(m_process.get(), &QProcess::readyReadStandardOutput, this, &AiortcSfuProcess::readLines);
    connect(m_process.get(), &QProcess::readyReadStandardError, this,
            [this] { m_standardError += QString::fromUtf8(m_process->readAllStandardError()); });
    // -u turns off Python's output buffering; into a pipe, "ready" could otherwise sit in a block
    // buffer until the wait below runs out.
    QStringList arguments{u"-u"_s, m_script};
    for (const QString &member : members)
        arguments << u"--member"_s << member;
    m_process->start(QString::fromLatin1(kPython), arguments);
    if (!m_process->waitForStarted(10'000)) return false;
    QElapsedTimer waited;
    waited.start();
    // qWait() runs the event loop, which lets readLines() record the event. A script that exits
    // early ends the wait at once instead of using up the 20 seconds.
    while (eventsNamed(u"ready"_s).isEmpty() && m_process->state() != QProcess::NotRunning && waited.elapsed() < 20'000)
        QTest::qWait(20);
    return !eventsNamed(u"ready"_s).isEmpty();
}

void AiortcSfuProcess::control(const QJsonObject &command)
{
    if (m_process) m_process->write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
}

void AiortcSfuProcess::readLines()
{
    // One signal may bring several lines, hence the loop; an unfinished line stays in the buffer
    // until its rest arrives, so JSON is not parsed in pieces.
    while (m_process && m_process->canReadLine()) {
        const QByteArray line = m_process->readLine().trimmed();
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.contains(u"send"_s)) {
            m_endpoint.sendFrame(m_clientConnection, object.value(u"send"_s).toObject());
        } else if (object.contains(u"event"_s)) {
            m_events.append(object);
            emit eventArrived(object);
        } else if (!line.isEmpty()) {
            m_standardError += u"(stdout) "_s + QString::fromUtf8(line) + u'\n';
        }
    }
}

QList<QJsonObject> AiortcSfuProcess::eventsNamed(const QString &name) const
{
    QList<QJsonObject> named;
    for (const QJsonObject &each : m_events)
        if (each.value(u"event"_s).toString() == name) named.append(each);
    return named;
}

QStringList AiortcSfuProcess::problems() const
{
    QStringList found;
    for (const QJsonObject &error : eventsNamed(u"error"_s))
        found.append(error.value(u"message"_s).toString());
    if (!m_standardError.trimmed().isEmpty()) found.append(m_standardError.trimmed());
    return found;
}

int AiortcSfuProcess::receivedFrames(const QString &kind) const
{
    int frames = 0;
    // The reports are taken as running totals, so the largest counts: 10, 20 and 30 give 30, not
    // 60. Without a report of this kind the result is 0.
    for (const QJsonObject &received : eventsNamed(u"received"_s))
        if (received.value(u"kind"_s).toString() == kind)
            frames = std::max(frames, received.value(u"frames"_s).toInt());
    return frames;
}
