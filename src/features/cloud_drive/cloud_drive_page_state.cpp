/*
 * Turns the page's calls into requests and navigation, and reports back through property signals.
 * The invokable methods return at once and leave the waiting to coroutines, which may outlive this
 * object; after a wait they test a QPointer to it before touching a member. Modifier presses and
 * releases feed two flags that decide whether F opens the search, so both kinds of event must
 * reach this object. One text, the open detail, decides whether the transfer manager toggle opens
 * or closes.
 */
#include "features/cloud_drive/cloud_drive_page_state.h"

#include "core/api/api_reply.h"
#include "core/api/api_service.h"
#include "core/api/http_request.h"
#include "core/navigation/custom_navigator.h"
#include "core/routes/app_routes.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/cloud_drive/cloud_drive_search_delegate.h"
#include "shared/constants/theme_extensions.h"

#include <QJsonObject>
#include <QQuickItem>

using namespace Qt::StringLiterals;

namespace {
// Read once, as a page state is constructed: the object then keeps a reference, so a later change
// reaches only new objects, and the service must outlive those using it.
ApiService *g_drivePageTestingApi = nullptr;
} // namespace

CloudDrivePageState::CloudDrivePageState(QObject *parent)
    : CloudDrivePageState(g_drivePageTestingApi ? *g_drivePageTestingApi : ApiService::instance(), parent)
{
}

CloudDrivePageState::CloudDrivePageState(ApiService &api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
}

CloudDrivePageState::~CloudDrivePageState() = default;

void CloudDrivePageState::setApiServiceForTesting(ApiService *api)
{
    g_drivePageTestingApi = api;
}

void CloudDrivePageState::setContext(QQuickItem *context)
{
    if (m_context == context) return;
    m_context = context;
    emit contextChanged();
}

void CloudDrivePageState::start()
{
    QCoro::connect(loadStorageStats(), this, [] {});
}

QCoro::Task<> CloudDrivePageState::loadStorageStats()
{
    const QPointer self(this);
    const quint64 session = m_api.sessionGeneration();
    try {
        const QJsonValue data =
            co_await ApiReply::post(m_api, QString::fromLatin1(kStatsPath), HttpBody{}, u"加载存储空间失败"_s);
        // The figures belong to the session that asked; after a change of session they would show
        // another user's storage. The pointer is tested first because the second test reads a
        // member.
        if (!self || session != m_api.sessionGeneration()) co_return;
        const QJsonObject stats = data.toObject();
        // Data that is not a map, or a figure that is missing or no integer, counts as 0.
        m_totalSpace = stats.value("totalSpace"_L1).toInteger(0);
        m_usedSpace = stats.value("usedSpace"_L1).toInteger(0);
        emit storageStatsChanged();
    } catch (const std::exception &error) {
        if (!self) co_return;
        Logger::info(u"Failed to load storage stats: "_s + errorText(error), u"CloudDrive"_s);
    }
}

void CloudDrivePageState::toggleGridView()
{
    m_isGridView = !m_isGridView;
    emit isGridViewChanged();
}

void CloudDrivePageState::setOpenDetail(const QString &marker)
{
    if (m_openDetail == marker) return;
    m_openDetail = marker;
    emit openDetailChanged();
}

void CloudDrivePageState::toggleTransferManager()
{
    if (m_openDetail == QLatin1String(kTransferManagerMarker)) {
        // The marker is cleared before the pages go. When openTransferManager then resumes and
        // clears it again, setOpenDetail sees no change and emits nothing.
        setOpenDetail({});
        CustomNavigator::of().popAll();
        return;
    }
    QCoro::connect(openTransferManager(), this, [] {});
}

QCoro::Task<> CloudDrivePageState::openTransferManager()
{
    const QPointer self(this);
    // Numbered before popAll, which may end an older opening's wait: if opening 1 resumes while
    // the counter is 2, it returns without clearing the marker set for 2.
    const quint64 opening = ++m_transferManagerOpening;
    setOpenDetail(QString::fromLatin1(kTransferManagerMarker));
    CustomNavigator::of().popAll();
    co_await CustomNavigator::of().pushNamed(AppRoutes::transferManager());
    // Closed by any means; a newer opening keeps its own marker.
    if (!self || opening != m_transferManagerOpening) co_return;
    setOpenDetail({});
}

void CloudDrivePageState::openSharedFolders()
{
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::sharedFolders()), this, [](const QVariant &) {});
}

void CloudDrivePageState::openRecycleBin()
{
    QCoro::connect(showRecycleBin(), this, [] {});
}

QCoro::Task<> CloudDrivePageState::showRecycleBin()
{
    const QPointer self(this);
    const QVariant result = co_await CustomNavigator::of().pushNamed(AppRoutes::recycleBin());
    // The type is checked first because toBool would also turn a number or a text into true; a
    // page closed without a result must not cause a reload.
    if (!self || result.metaType() != QMetaType::fromType<bool>() || !result.toBool()) co_return;
    emit driveContentsChanged();
}

bool CloudDrivePageState::handleKeyPress(int key, quint32 nativeScanCode)
{
    // Left Control (37) sets a flag and right Control (105) sets none, so F after the right key is
    // no shortcut. Returning false leaves the modifier press unhandled for others.
    if (key == Qt::Key_Control || key == Qt::Key_Meta) {
        if (nativeScanCode == kLeftControlScanCode) m_leftControlHeld = true;
        if (nativeScanCode == kLeftMetaScanCode) m_leftMetaHeld = true;
        return false;
    }
    if (key != Qt::Key_F || !(m_leftControlHeld || m_leftMetaHeld)) return false;
    QCoro::connect(handleSearch(), this, [] {});
    return true;
}

void CloudDrivePageState::handleKeyRelease(int key, quint32 nativeScanCode)
{
    if (key != Qt::Key_Control && key != Qt::Key_Meta) return;
    if (nativeScanCode == kLeftControlScanCode) m_leftControlHeld = false;
    if (nativeScanCode == kLeftMetaScanCode) m_leftMetaHeld = false;
}

void CloudDrivePageState::releaseAllKeys()
{
    m_leftControlHeld = false;
    m_leftMetaHeld = false;
}

QCoro::Task<> CloudDrivePageState::handleSearch()
{
    const QPointer self(this);
    // The search takes the keys while it is open, so the keys held to open it are not seen let go.
    releaseAllKeys();
    const std::optional<QString> result = co_await CloudDriveSearchDelegate::showSearch();
    // No result and an empty one both mean that nothing was picked.
    if (!self || !result || result->isEmpty()) co_return;
    ThemeExtensions::instance().showSuccessSnackBar(m_context, u"搜索结果: "_s + *result);
}
