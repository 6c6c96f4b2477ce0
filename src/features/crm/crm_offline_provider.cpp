/*
 * Keeps one offline flag that is fed from two sides: the change signal of the connectivity source,
 * and a single query made by refresh(). Both end in apply(), which notifies only when the flag
 * flips. Until a first answer arrives the flag says online, and a failed query leaves it as it
 * was.
 */
#include "features/crm/crm_offline_provider.h"

#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/websocket/qt_connectivity_source.h"

#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const auto kCrmOfflineTag = u"CrmOffline"_s;
const auto kNoConnectivitySource = u"no connectivity source"_s;
} // namespace

CrmOfflineProvider::CrmOfflineProvider(QObject *parent)
    : CrmOfflineProvider(QtConnectivitySource::shared(), parent)
{
}

CrmOfflineProvider::CrmOfflineProvider(std::shared_ptr<ConnectivitySource> connectivity, QObject *parent)
    : QObject(parent)
    , m_connectivity(std::move(connectivity))
{
    if (m_connectivity) {
        connect(m_connectivity.get(), &ConnectivitySource::connectivityChanged, this,
                &CrmOfflineProvider::handleConnectivityChanged);
        connect(m_connectivity.get(), &ConnectivitySource::errorOccurred, this,
                [](const QString &error) { Logger::warning(u"网络状态监听异常："_s + error, kCrmOfflineTag); });
    } else {
        Logger::warning(u"监听网络状态失败："_s + kNoConnectivitySource, kCrmOfflineTag);
    }
    // Started without being awaited, since a constructor cannot wait; the answer is applied
    // whenever it comes.
    QCoro::connect(refresh(), this, [] {});
}

CrmOfflineProvider::~CrmOfflineProvider() = default;

bool CrmOfflineProvider::countsAsOffline(const QList<ConnectivityKind> &kinds)
{
    // all_of is true for an empty list, which is why no entries count as offline. A list with
    // "none" and one other kind is online.
    return std::all_of(kinds.cbegin(), kinds.cend(),
                       [](ConnectivityKind kind) { return kind == ConnectivityKind::none; });
}

QCoro::Task<> CrmOfflineProvider::refresh()
{
    if (!m_connectivity) {
        Logger::warning(u"查询网络状态失败："_s + kNoConnectivitySource, kCrmOfflineTag);
        co_return;
    }
    // The provider may be destroyed during the wait, which self reveals afterwards. The local
    // shared pointer keeps the source alive until its answer is in.
    const QPointer self(this);
    const std::shared_ptr<ConnectivitySource> connectivity = m_connectivity;
    QList<ConnectivityKind> kinds;
    try {
        kinds = co_await connectivity->checkConnectivity();
    } catch (const std::exception &error) {
        if (self) Logger::warning(u"查询网络状态失败："_s + errorText(error), kCrmOfflineTag);
        co_return;
    }
    if (!self) co_return;
    apply(kinds);
}

void CrmOfflineProvider::handleConnectivityChanged(const QList<ConnectivityKind> &kinds)
{
    // m_lastChange starts without a value, so the first change heard passes even when its list is
    // empty.
    if (m_lastChange == kinds) return;
    m_lastChange = kinds;
    apply(kinds);
}

void CrmOfflineProvider::apply(const QList<ConnectivityKind> &kinds)
{
    const bool offline = countsAsOffline(kinds);
    if (offline == m_offline) return;
    m_offline = offline;
    emit changed();
}
