#pragma once

#include <QMap>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class FakeBrevantServer;

// A ScriptedCallPeer in a process of its own: the test executable run again
// as "scripted_call_peer_process" (tests/features/webrtc), signed in at
// `server` as `userId` with a session made here. `script` holds its knobs by
// name without the "BREVANT_PEER_" prefix: ANSWER (accept, never, reject,
// busy), ANSWER_AFTER, HANG_UP_AFTER, VANISH_AFTER (milliseconds).
class ScriptedPeerProcess : public QObject
{
    Q_OBJECT

public:
    ScriptedPeerProcess() = default;
    // Runs `program` of the test executable in place of the scripted call
    // peer (e.g. "group_call_client_process"), with the same session and script.
    explicit ScriptedPeerProcess(QString program)
        : m_program(std::move(program))
    {
    }
    // Kills the peer.
    ~ScriptedPeerProcess() override;

    // Starts the peer and waits until its socket is open; false when it is not.
    bool start(FakeBrevantServer &server, const QString &userId, const QMap<QString, QString> &script);
    // What it told so far, without the "peer: " prefix ("ready", "state connected", ...).
    const QStringList &lines() const { return m_lines; }
    // Its last "decoded video=" figure.
    qint64 decodedVideoFrames() const;
    // Writes one line to its standard input.
    void tell(const QString &line);

private:
    QString m_program = QStringLiteral("scripted_call_peer_process");
    std::unique_ptr<QProcess> m_process;
    QStringList m_lines;
};
