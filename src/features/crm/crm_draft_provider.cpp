#include "features/crm/crm_draft_provider.h"

#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/websocket/qt_connectivity_source.h"
#include "features/crm/crm_offline_provider.h"

#include <QGuiApplication>
#include <QPointer>

#include <utility>

using namespace Qt::StringLiterals;

namespace {
const auto kCrmDraftTag = u"CrmDraft"_s;
} // namespace

CrmDraftProvider::CrmDraftProvider(QObject *parent)
    : QObject(parent)
    , m_useMachineConnectivity(true)
{
}

CrmDraftProvider::CrmDraftProvider(std::shared_ptr<ConnectivitySource> connectivity, QObject *parent)
    : QObject(parent)
    , m_connectivity(std::move(connectivity))
{
}

CrmDraftProvider::~CrmDraftProvider() = default;

void CrmDraftProvider::reset()
{
    ++m_generation;
    emit changed();
}

void CrmDraftProvider::startAutoFlush()
{
    if (m_autoFlushStarted) return;
    m_autoFlushStarted = true;
    // Taken only now, so that a provider that never flushes by itself never
    // loads the platform's network information.
    if (m_useMachineConnectivity) m_connectivity = QtConnectivitySource::shared();
    if (!m_connectivity) {
        Logger::warning(u"监听网络状态失败：no connectivity source"_s, kCrmDraftTag);
        return;
    }
    connect(m_connectivity.get(), &ConnectivitySource::connectivityChanged, this,
            &CrmDraftProvider::handleConnectivityChanged);
    // Without a GUI application there is no application state to follow.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_applicationState = QGuiApplication::applicationState();
        connect(application, &QGuiApplication::applicationStateChanged, this,
                &CrmDraftProvider::handleApplicationStateChanged);
    }
}

QCoro::Task<> CrmDraftProvider::flush()
{
    emit flushRequested();
    co_return;
}

void CrmDraftProvider::handleConnectivityChanged(const QList<ConnectivityKind> &kinds)
{
    if (m_lastChange == kinds) return;
    m_lastChange = kinds;
    if (CrmOfflineProvider::countsAsOffline(kinds)) return;
    QCoro::connect(flush(), this, [] {});
}

void CrmDraftProvider::handleApplicationStateChanged(Qt::ApplicationState state)
{
    // A desktop reports every focus-in of a window as active; only a return
    // from another state is a resume.
    const Qt::ApplicationState previous = std::exchange(m_applicationState, state);
    if (state != Qt::ApplicationActive || previous == Qt::ApplicationActive) return;
    QCoro::connect(flushIfOnline(), this, [] {});
}

QCoro::Task<> CrmDraftProvider::flushIfOnline()
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    const std::shared_ptr<ConnectivitySource> connectivity = m_connectivity;
    try {
        const QList<ConnectivityKind> kinds = co_await connectivity->checkConnectivity();
        if (!self || m_generation != generation) co_return;
        if (CrmOfflineProvider::countsAsOffline(kinds)) co_return;
    } catch (const std::exception &error) {
        if (!self || m_generation != generation) co_return;
        // Not knowing is no reason to hold the drafts back: the pass finds out.
        Logger::warning(u"查询网络状态失败："_s + errorText(error), kCrmDraftTag);
    }
    co_await flush();
}
