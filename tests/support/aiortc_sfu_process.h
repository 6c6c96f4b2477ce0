#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class FakeConferenceEndpoint;

// The forwarding unit played by aiortc (tests/support/aiortc_sfu.py, run by
// Debian's own python3) in a process of its own, behind the fake conference
// endpoint: the endpoint keeps the client's socket and its records, and stops
// playing the unit itself; every text frame a client sends goes to the
// script's standard input, and each {"send": frame} the script writes goes
// back to that client. The script's other lines are its reports
// ({"event": name, ...}), kept in order.
class AiortcSfuProcess : public QObject
{
    Q_OBJECT

public:
    // Debian's python3, not one that comes earlier on PATH: the python3-aiortc
    // package is installed for it.
    static constexpr auto kPython = "/usr/bin/python3";

    // Why the script cannot run on this machine; empty when it can.
    static QString unavailableReason();

    // `script` is the path of aiortc_sfu.py.
    AiortcSfuProcess(FakeConferenceEndpoint &endpoint, QString script);
    // Kills the script.
    ~AiortcSfuProcess() override;

    // Starts the script with its scripted members ("<owner>:<track>/<kind>,…:<luma>")
    // and waits for its "ready"; false when it did not come.
    bool start(const QStringList &members);

    // A command of the test's own to the script ({"control": "addMember", ...}).
    void control(const QJsonObject &command);

    const QList<QJsonObject> &events() const { return m_events; }
    QList<QJsonObject> eventsNamed(const QString &name) const;
    // The script's "error" reports and what it wrote to its standard error.
    QStringList problems() const;
    // How many frames of `kind` ("audio", "video") the script has decoded
    // from the client's media, as it last reported (it reports every tenth).
    int receivedFrames(const QString &kind) const;

signals:
    void eventArrived(const QJsonObject &event);

private:
    void readLines();

    FakeConferenceEndpoint &m_endpoint;
    QString m_script;
    std::unique_ptr<QProcess> m_process;
    int m_clientConnection = 0; // the socket the unit answers, once the client spoke
    QList<QJsonObject> m_events;
    QString m_standardError;
};
