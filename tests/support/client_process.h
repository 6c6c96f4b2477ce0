#pragma once

#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

// The built client run as a user runs it, with a home folder of its own
// (no server configured, nothing stored), on this test's X display. A
// relative `executable` is taken from the test executables' folder.
class ClientProcess
{
public:
    explicit ClientProcess(QString executable, QStringList arguments = {});
    ~ClientProcess();
    ClientProcess(const ClientProcess &) = delete;
    ClientProcess &operator=(const ClientProcess &) = delete;

    // Writes a preference into the client's settings file; before start().
    void setPreference(const QString &key, const QVariant &value);

    // False with the reason in errorString() when it does not start.
    bool start();
    QProcess &process() { return m_process; }
    QString errorString() const { return m_process.errorString(); }

    // The client's mapped top-level window (Qt marks its windows with
    // _NET_WM_PID); 0 while there is none.
    quint32 viewableWindow() const;
    // What the window shows now; null when there is no window.
    QImage grabWindow() const;
    // Whether the window has drawn its first frame: Xvfb leaves a window
    // black until its owner paints it.
    bool hasDrawnFrame() const;
    // Waits, by the clock, until the window has drawn its first frame; false
    // when the time runs out or the process ends first, with what was seen in
    // failureReport().
    bool waitForDrawnFrame(int timeoutMs);
    QString failureReport();
    // The process's resident memory in KiB, from /proc; -1 when unreadable.
    qint64 residentKiB() const;

private:
    QString m_executable;
    QStringList m_arguments;
    QTemporaryDir m_home;
    QProcess m_process;
};
