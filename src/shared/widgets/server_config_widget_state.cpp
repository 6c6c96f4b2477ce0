/*
 * Keeps a server address under test and tells the host page when it works. Loading, typing, the
 * HTTPS switch and a LAN scan each change the address or flag and lead to pingServer, whose task
 * runs pingOnce and then restarts the ping timer. While m_isTyping is set, the debounce timer
 * alone decides when testing resumes. The coroutines can outlive this item, so those that use it
 * after a wait first check a QPointer to it.
 */
#include "shared/widgets/server_config_widget_state.h"

#include "core/api/api_service.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/network_scanner.h"
#include "shared/constants/theme_extensions.h"
#include "shared/utils/bottom_sheet_utils.h"
#include "shared/utils/snack_bar_queue.h"

#include <QQmlComponent>

using namespace Qt::StringLiterals;

namespace {
const auto kServerConfigTag = u"ServerConfigWidget"_s;

// Each new item calls this source once, in its constructor, so replacing it leaves existing items
// with the services they have.
ServerConfigWidgetState::ServicesSource &servicesSource()
{
    static ServerConfigWidgetState::ServicesSource source = &ServerConfigWidgetState::processServices;
    return source;
}

QVariant millisecondsValue(std::optional<qint64> milliseconds)
{
    // A QVariant holding nullptr reaches QML as null; an empty QVariant would arrive as undefined.
    return milliseconds ? QVariant::fromValue(*milliseconds) : QVariant::fromValue(nullptr);
}
} // namespace

ServerConfigWidgetState::ServerConfigWidgetState(QQuickItem *parent)
    : QQuickItem(parent)
{
    const ServerConfigServices services = servicesSource()();
    m_api = services.api;
    m_scanner = services.scanner;
    m_timings = services.timings;

    m_pingTimer.setInterval(m_timings.pingInterval);
    connect(&m_pingTimer, &QTimer::timeout, this, [this] {
        // A ping still under way is not waited for: results apply as they arrive.
        if (!m_isTyping) QCoro::connect(pingOnce(), this, [] {});
    });
    // Every edit restarts this single-shot timer, so it fires once, after the last edit: with 500
    // ms of quiet time, edits at 0, 200 and 400 ms lead to one ping at 900 ms.
    m_debounceTimer.setSingleShot(true);
    m_debounceTimer.setInterval(m_timings.typingQuietPeriod);
    connect(&m_debounceTimer, &QTimer::timeout, this, [this] {
        // Cleared before the ping, because pingServerTask restarts the cycle only when nobody is
        // typing and can reach that check without suspending.
        setTyping(false);
        pingServer();
    });
    m_countdownTimer.setInterval(m_timings.countdownStep);
    connect(&m_countdownTimer, &QTimer::timeout, this, [this] {
        // It stays at 0 when the scan takes longer.
        if (m_scanCountdown > 0) setScanCountdown(m_scanCountdown - 1);
    });
}

ServerConfigWidgetState::~ServerConfigWidgetState()
{
    // The three timers go with this object; what a ping or scan brings later is dropped.
    SnackBarQueue::instance().clear();
}

void ServerConfigWidgetState::setServicesSource(ServicesSource source)
{
    servicesSource() = source ? std::move(source) : ServicesSource(&ServerConfigWidgetState::processServices);
}

ServerConfigServices ServerConfigWidgetState::processServices()
{
    return {.api = &ApiService::instance(), .scanner = &NetworkScanner::instance(), .timings = {}};
}

QString ServerConfigWidgetState::stripScheme(const QString &address)
{
    // Checked every 3 s: a prefix test, not a regular expression.
    for (const QLatin1StringView scheme : {"http://"_L1, "https://"_L1}) {
        if (address.startsWith(scheme, Qt::CaseInsensitive)) return address.mid(scheme.size());
    }
    return address;
}

void ServerConfigWidgetState::componentComplete()
{
    QQuickItem::componentComplete();
    // Started on completion rather than in the constructor, so that QML bindings and handlers are
    // in place for the first signals.
    QCoro::connect(loadServerConfig(), this, [] {});
}

QCoro::Task<> ServerConfigWidgetState::loadServerConfig()
{
    // Without a service the address stays empty, and the ping below reports a failure at once.
    if (m_api) {
        m_api->loadServerConfig();
        // The plain setters are used here, not editHost and setUseHttps, so loading does not count
        // as typing and causes a single ping.
        setHostText(m_api->host());
        setUseHttpsFlag(m_api->useHttps());
    }
    co_await pingServerTask();
}

QString ServerConfigWidgetState::scanButtonText() const
{
    return m_isScanning ? u"扫描中 (%1 s)..."_s.arg(m_scanCountdown) : u"扫描局域网服务器"_s;
}

QVariant ServerConfigWidgetState::pingResultValue() const
{
    return millisecondsValue(m_pingResult);
}

ServerConfigWidgetState::PingState ServerConfigWidgetState::pingState() const
{
    // The empty optional has to be ruled out before the dereference: none gives Failed, -1 gives
    // NotTested and 42 gives Reachable.
    if (!m_pingResult) return Failed;
    return *m_pingResult == -1 ? NotTested : Reachable;
}

QString ServerConfigWidgetState::pingText() const
{
    switch (pingState()) {
    case NotTested:
        return {};
    case Failed:
        return u"连接失败"_s;
    case Reachable:
        return u"连接正常 (%1ms)"_s.arg(*m_pingResult);
    }
    return {};
}

void ServerConfigWidgetState::setServerListSheet(QQmlComponent *sheet)
{
    if (m_serverListSheet == sheet) return;
    m_serverListSheet = sheet;
    emit serverListSheetChanged();
}

void ServerConfigWidgetState::pingServer()
{
    // Returns as soon as the task first suspends; the result arrives later through the signals.
    QCoro::connect(pingServerTask(), this, [] {});
}

QCoro::Task<> ServerConfigWidgetState::pingServerTask()
{
    QPointer self(this);
    Logger::info(u"pingServer"_s, kServerConfigTag);
    try {
        co_await pingOnce();
    } catch (const std::exception &error) {
        Logger::error(u"pingServer failed"_s, kServerConfigTag, errorText(error));
    }
    if (!self) co_return;
    // Also reached after a failed ping, so an unreachable server keeps being tried. During typing
    // the restart is left to the debounce timer.
    if (!m_isTyping) startPeriodicPing();
}

QCoro::Task<> ServerConfigWidgetState::pingOnce()
{
    QPointer self(this);
    const QString host = currentHost();
    // The pair that was tested: the switch may move while the ping is out.
    const bool useHttps = m_useHttps;
    // Stays empty, which means failed, when there is no service, no address or an exception.
    std::optional<qint64> result;
    // Nothing to ping: no address fails at once.
    if (QPointer api = m_api; api && !host.isEmpty()) {
        // Caught here rather than in the caller, so that a failed ping is still stored and
        // reported below.
        try {
            result = co_await api->ping(host, useHttps);
        } catch (const std::exception &error) {
            Logger::warning(u"ping of "_s + host + u" failed: "_s + errorText(error), kServerConfigTag);
        }
    }
    if (!self) co_return;
    setPingResult(result);
    emit pingResultReported(millisecondsValue(result));
    // A handler of the signal may have destroyed this item.
    if (!self) co_return;
    // The remembered pair starts out empty, so the first success is always reported. Later
    // successes of the same pair stay silent, even after a failure in between; a changed host or
    // flag is reported again.
    if (result && (host != m_lastHost || useHttps != m_lastUseHttps)) {
        // Reported once, as soon as it answers, without a press of "保存".
        m_lastHost = host;
        m_lastUseHttps = useHttps;
        emit configChanged(host, useHttps);
    }
}

void ServerConfigWidgetState::startPeriodicPing()
{
    // Without an address the cycle rests: every ping would fail at once, as
    // the last one did and the view shows. The next address (typed, scanned
    // or picked) pings and starts it again.
    if (currentHost().isEmpty()) {
        m_pingTimer.stop();
        return;
    }
    // Starting a running timer restarts its interval, so the next periodic ping comes a full
    // interval from now.
    m_pingTimer.start();
}

void ServerConfigWidgetState::stopTimer()
{
    m_pingTimer.stop();
}

void ServerConfigWidgetState::editHost(const QString &text)
{
    setHostText(text);
    debouncePing();
}

void ServerConfigWidgetState::debouncePing()
{
    // A ping already under way still delivers its result, but its task sees this flag and does not
    // restart the cycle stopped below.
    setTyping(true);
    stopTimer();
    m_debounceTimer.start();
}

void ServerConfigWidgetState::setUseHttps(bool useHttps)
{
    setUseHttpsFlag(useHttps);
    // The switch is a finished choice, so the ping goes out without the quiet period that typing
    // gets.
    pingServer();
}

void ServerConfigWidgetState::saveServerConfig()
{
    if (!m_pingResult) {
        ThemeExtensions::instance().showErrorSnackBar(this, u"连接失败，请检查服务器配置"_s);
        return;
    }
    // Not tested yet (-1) counts as working.
    const QString host = currentHost();
    // A save is reported even if the pair was reported before. Remembering it here keeps the next
    // successful ping from reporting it a second time.
    m_lastHost = host;
    m_lastUseHttps = m_useHttps;
    emit configChanged(host, m_useHttps);
}

void ServerConfigWidgetState::scanLocalNetwork()
{
    QCoro::connect(scanThenPing(), this, [] {});
}

QCoro::Task<> ServerConfigWidgetState::scanThenPing()
{
    QPointer self(this);
    co_await scanLocalNetworkTask();
    if (!self) co_return;
    // Runs whatever the scan brought. A press during a running scan returns from the task at once
    // and so only pings.
    pingServer();
}

QCoro::Task<> ServerConfigWidgetState::scanLocalNetworkTask()
{
    if (m_isScanning) co_return;
    QPointer self(this);
    setScanning(true);
    setScanCountdown(kScanCountdownStart);
    startScanCountdown();
    ThemeExtensions &theme = ThemeExtensions::instance();
    try {
        theme.showWarningSnackBar(this, u"正在扫描局域网服务器..."_s);
        QStringList servers;
        // Without a scanner the list stays empty and is handled like a scan that found nothing.
        if (QPointer scanner = m_scanner) servers = co_await scanner->findAllServers();
        // Closed meanwhile: the scan ends silently.
        if (!self) co_return;
        if (servers.isEmpty()) {
            // A known subnet lets the message name the range that was searched; without one the
            // user is asked to type the address.
            const std::optional<QString> subnet = NetworkScanner::lastScannedSubnet();
            theme.showErrorSnackBar(this, subnet ? u"未发现可用的局域网服务器（已扫描 %1.1-254）"_s.arg(*subnet)
                                                 : u"无法自动扫描，请手动输入服务器地址"_s);
        } else if (servers.size() == 1) {
            selectServer(servers.constFirst());
            theme.showSuccessSnackBar(this, u"发现服务器: "_s + servers.constFirst());
        } else {
            // The sheet stays open after the scan has ended.
            QCoro::connect(showServerListSheet(servers), this, [] {});
        }
    } catch (const std::exception &error) {
        // The exception can arrive after this item is gone, and the snack bar needs it.
        if (self) theme.showErrorSnackBar(this, u"扫描失败: "_s + errorText(error));
    }
    if (!self) co_return;
    stopScanCountdown();
    setScanning(false);
    // Reset after the scanning flag has fallen, so the button text, which no longer shows the
    // seconds, is not announced again.
    setScanCountdown(kScanCountdownStart);
}

void ServerConfigWidgetState::startScanCountdown()
{
    setScanCountdown(kScanCountdownStart);
    m_countdownTimer.start();
}

void ServerConfigWidgetState::stopScanCountdown()
{
    m_countdownTimer.stop();
}

// The list is taken by value: the coroutine frame needs its own copy, as the caller's list is gone
// long before the sheet closes.
QCoro::Task<> ServerConfigWidgetState::showServerListSheet(QStringList servers)
{
    QPointer self(this);
    // Published before the sheet opens, so that its body finds the new addresses.
    if (m_offeredServers != servers) {
        m_offeredServers = servers;
        emit offeredServersChanged();
    }
    const QVariant choice = co_await showSimpleBottomSheet(this, m_serverListSheet, u"选择服务器"_s);
    if (!self) co_return;
    // Closed without a choice: nothing changes.
    const QString address = choice.toString();
    if (address.isEmpty()) co_return;
    selectServer(address);
    ThemeExtensions::instance().showSuccessSnackBar(this, u"已选择: "_s + address);
}

void ServerConfigWidgetState::selectServer(const QString &address)
{
    // Bypasses editHost, so the chosen address is pinged at once and not after the quiet period.
    setHostText(address);
    // A scan finds servers by plain HTTP.
    setUseHttpsFlag(false);
    pingServer();
}

void ServerConfigWidgetState::setHostText(const QString &text)
{
    if (m_hostText == text) return;
    m_hostText = text;
    emit hostTextChanged();
}

void ServerConfigWidgetState::setUseHttpsFlag(bool useHttps)
{
    if (m_useHttps == useHttps) return;
    m_useHttps = useHttps;
    emit useHttpsChanged();
}

void ServerConfigWidgetState::setScanning(bool scanning)
{
    if (m_isScanning == scanning) return;
    m_isScanning = scanning;
    emit isScanningChanged();
    // The button text is computed from the scanning flag and the countdown, so both setters have
    // to announce it.
    emit scanButtonTextChanged();
}

void ServerConfigWidgetState::setScanCountdown(int seconds)
{
    if (m_scanCountdown == seconds) return;
    m_scanCountdown = seconds;
    emit scanCountdownChanged();
    if (m_isScanning) emit scanButtonTextChanged();
}

void ServerConfigWidgetState::setPingResult(std::optional<qint64> result)
{
    // Equal results in a row emit nothing here, whereas pingOnce still sends pingResultReported
    // for each of them.
    if (m_pingResult == result) return;
    m_pingResult = result;
    emit pingResultChanged();
}

void ServerConfigWidgetState::setTyping(bool typing)
{
    if (m_isTyping == typing) return;
    m_isTyping = typing;
    emit isTypingChanged();
}

QString ServerConfigWidgetState::currentHost() const
{
    return stripScheme(m_hostText.trimmed());
}
