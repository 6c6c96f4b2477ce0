#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>

class ApiService;
class NetworkScanner;
class QQmlComponent;

struct ServerConfigTimings
{
    // The reachability check while the view is shown.
    std::chrono::milliseconds pingInterval = std::chrono::seconds(3);
    // Quiet time after the last keystroke before the typed address is checked.
    std::chrono::milliseconds typingQuietPeriod = std::chrono::milliseconds(500);
    // One step of the countdown on the scan button.
    std::chrono::milliseconds countdownStep = std::chrono::seconds(1);
};

// What the view works with: the process's REST client and scanner unless a test sets others.
struct ServerConfigServices
{
    ApiService *api = nullptr;
    NetworkScanner *scanner = nullptr;
    ServerConfigTimings timings;
};

// The state of ServerConfigWidget, placed inside it: the address text, the
// HTTPS flag, the last reachability result, the LAN scan and the three
// timers. It pings the entered address when created, every 3 s and 500 ms
// after the last keystroke (never while the user types), and reports each
// result (pingResultReported) and each newly working address
// (configChanged). It never stores the address: its host page applies what
// it reports. Everything stops when it is destroyed; results that arrive
// later are dropped.
class ServerConfigWidgetState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE(<QQmlComponent>)
    Q_PROPERTY(QString hostText READ hostText NOTIFY hostTextChanged)
    Q_PROPERTY(bool useHttps READ useHttps NOTIFY useHttpsChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(int scanCountdown READ scanCountdown NOTIFY scanCountdownChanged)
    Q_PROPERTY(QString scanButtonText READ scanButtonText NOTIFY scanButtonTextChanged)
    // -1 before the first ping ends, null after a failed one, else its milliseconds.
    Q_PROPERTY(QVariant pingResult READ pingResultValue NOTIFY pingResultChanged)
    Q_PROPERTY(PingState pingState READ pingState NOTIFY pingResultChanged)
    // "", "连接失败" or "连接正常 (n ms)", as the field shows it.
    Q_PROPERTY(QString pingText READ pingText NOTIFY pingResultChanged)
    Q_PROPERTY(bool isTyping READ isTyping NOTIFY isTypingChanged)
    // The addresses the server list sheet offers.
    Q_PROPERTY(QStringList offeredServers READ offeredServers NOTIFY offeredServersChanged)
    // The body of the server list sheet, made by the view.
    Q_PROPERTY(
        QQmlComponent *serverListSheet READ serverListSheet WRITE setServerListSheet NOTIFY serverListSheetChanged)

public:
    enum PingState { NotTested, Failed, Reachable };
    Q_ENUM(PingState)

    // The countdown on the scan button starts here, in seconds.
    static constexpr int kScanCountdownStart = 10;

    explicit ServerConfigWidgetState(QQuickItem *parent = nullptr);
    // Disposal: the timers stop and the snack-bar queue is cleared.
    ~ServerConfigWidgetState() override;

    // Where each new view finds its services; tests hand in their own before
    // the view is created. None restores the process's.
    using ServicesSource = std::function<ServerConfigServices()>;
    static void setServicesSource(ServicesSource source);
    static ServerConfigServices processServices();

    // "https://a.b" and "HTTP://a.b" become "a.b".
    static QString stripScheme(const QString &address);

    const QString &hostText() const { return m_hostText; }
    bool useHttps() const { return m_useHttps; }
    bool isScanning() const { return m_isScanning; }
    int scanCountdown() const { return m_scanCountdown; }
    QString scanButtonText() const;
    // -1: not tested yet; none: the last ping failed; else its round trip in ms.
    std::optional<qint64> pingResult() const { return m_pingResult; }
    QVariant pingResultValue() const;
    PingState pingState() const;
    QString pingText() const;
    bool isTyping() const { return m_isTyping; }
    const QStringList &offeredServers() const { return m_offeredServers; }
    QQmlComponent *serverListSheet() const { return m_serverListSheet; }
    void setServerListSheet(QQmlComponent *sheet);
    bool isPingTimerActive() const { return m_pingTimer.isActive(); }

    // One ping now, then the 3 s cycle (re)started unless the user is typing.
    Q_INVOKABLE void pingServer();
    // Cancels the 3 s cycle (a host page leaving, typing).
    Q_INVOKABLE void stopTimer();
    // The user changed the address text.
    Q_INVOKABLE void editHost(const QString &text);
    // The user flipped the HTTPS switch.
    Q_INVOKABLE void setUseHttps(bool useHttps);
    // The scan button: a LAN scan, then a ping of whatever address it left.
    Q_INVOKABLE void scanLocalNetwork();
    // The save button: reports the address unless the last ping failed.
    Q_INVOKABLE void saveServerConfig();

signals:
    void hostTextChanged();
    void useHttpsChanged();
    void isScanningChanged();
    void scanCountdownChanged();
    void scanButtonTextChanged();
    void pingResultChanged();
    void isTypingChanged();
    void offeredServersChanged();
    void serverListSheetChanged();
    // A new working address (without scheme) and its HTTPS flag.
    void configChanged(const QString &host, bool useHttps);
    // Every ping result: whole milliseconds, or null when it failed.
    void pingResultReported(const QVariant &milliseconds);

protected:
    void componentComplete() override;

private:
    QCoro::Task<> loadServerConfig();
    QCoro::Task<> pingServerTask();
    QCoro::Task<> pingOnce();
    void startPeriodicPing();
    void debouncePing();
    QCoro::Task<> scanThenPing();
    QCoro::Task<> scanLocalNetworkTask();
    void startScanCountdown();
    void stopScanCountdown();
    QCoro::Task<> showServerListSheet(QStringList servers);
    void selectServer(const QString &address);

    void setHostText(const QString &text);
    void setUseHttpsFlag(bool useHttps);
    void setScanning(bool scanning);
    void setScanCountdown(int seconds);
    void setPingResult(std::optional<qint64> result);
    void setTyping(bool typing);
    QString currentHost() const;

    QPointer<ApiService> m_api;
    QPointer<NetworkScanner> m_scanner;
    ServerConfigTimings m_timings;

    QString m_hostText;
    bool m_useHttps = false;
    bool m_isScanning = false;
    int m_scanCountdown = kScanCountdownStart;
    std::optional<qint64> m_pingResult = -1;
    QTimer m_pingTimer;
    QTimer m_debounceTimer;
    QTimer m_countdownTimer;
    bool m_isTyping = false;
    std::optional<QString> m_lastHost;
    std::optional<bool> m_lastUseHttps;
    QStringList m_offeredServers;
    QPointer<QQmlComponent> m_serverListSheet;
};
