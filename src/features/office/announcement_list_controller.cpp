#include "features/office/announcement_list_controller.h"

#include "core/models/announcement_model.h"
#include "core/navigation/custom_navigator.h"
#include "core/providers/app_providers.h"
#include "core/services/unified_message_router.h"
#include "core/utils/clock.h"
#include "core/utils/error_text.h"
#include "features/office/announcement_list_model.h"
#include "features/office/announcement_notifier.h"
#include "features/office/announcement_provider.h"
#include "features/office/org_api.h"
#include "shared/constants/theme_extensions.h"

using namespace Qt::StringLiterals;

namespace {
constexpr int kAllTab = 0;
constexpr int kUnreadTab = 1;
const auto kPublishedType = "announcementPublished"_L1;
} // namespace

AnnouncementListController::AnnouncementListController(QQuickItem *parent)
    : QQuickItem(parent)
    , m_items(new AnnouncementListModel(this))
{
}

AnnouncementListController::~AnnouncementListController() = default;

QUrl AnnouncementListController::pageUrl()
{
    return QUrl(u"qrc:/Brevant/features/office/AnnouncementListPage.qml"_s);
}

QUrl AnnouncementListController::detailPageUrl()
{
    return QUrl(u"qrc:/Brevant/features/office/AnnouncementDetailPage.qml"_s);
}

void AnnouncementListController::componentComplete()
{
    QQuickItem::componentComplete();
    if (AppProviders *providers = AppProviders::of(this)) m_provider = providers->announcements();
    load();
    // The connection ends with the page.
    connect(&UnifiedMessageRouter::instance(), &UnifiedMessageRouter::onMessageReceived, this,
            [this](const QJsonObject &event) {
                if (event.value("type"_L1).toString() == kPublishedType) load();
            });
}

QString AnnouncementListController::filter() const
{
    return m_tabIndex == kUnreadTab ? u"unread"_s : u"all"_s;
}

void AnnouncementListController::selectTab(int index)
{
    if (index == m_tabIndex || (index != kAllTab && index != kUnreadTab)) return;
    m_tabIndex = index;
    emit tabIndexChanged();
    emit scrollToTop();
    load();
}

void AnnouncementListController::load()
{
    QCoro::connect(loadFirstPage(), this, [] {});
}

void AnnouncementListController::loadMore()
{
    if (m_loadingMore || !m_hasMore || m_loading) return;
    QCoro::connect(loadNextPage(), this, [] {});
}

void AnnouncementListController::listScrolled(qreal distanceToEnd)
{
    if (distanceToEnd < kLoadMoreDistance) loadMore();
}

void AnnouncementListController::markRead(const QString &objectId)
{
    if (m_items->isMarking(objectId)) return;
    QCoro::connect(markReadFromCard(objectId), this, [] {});
}

void AnnouncementListController::openDetail(int row)
{
    if (row < 0 || row >= m_items->rowCount()) return;
    QCoro::connect(showDetail(m_items->items().at(row)), this, [] {});
}

QCoro::Task<> AnnouncementListController::loadFirstPage()
{
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_error = QString();
    m_page = 1;
    m_hasMore = true;
    emit stateChanged();

    const QPointer self(this);
    OrgApi &api = m_provider ? m_provider->api() : OrgApi::instance();
    try {
        auto request = api.getAnnouncements(filter(), 1);
        const AnnouncementFeedResult reply = co_await request;
        // A later load (another tab, a refresh) owns the list now.
        if (!self || m_generation != generation) co_return;
        AnnouncementNotifier::instance().clear();
        if (m_provider) m_provider->syncUnreadCount(reply.unreadCount);
        m_items->setItems(reply.announcements);
        m_unreadCount = reply.unreadCount;
        m_hasMore = reply.announcements.size() >= OrgApi::kAnnouncementPageSize;
        m_loading = false;
        emit stateChanged();
    } catch (const std::exception &failure) {
        if (!self || m_generation != generation) co_return;
        // The rows loaded before stay behind the error view.
        m_error = errorText(failure);
        m_loading = false;
        emit stateChanged();
    }
}

QCoro::Task<> AnnouncementListController::loadNextPage()
{
    m_loadingMore = true;
    emit stateChanged();

    const QPointer self(this);
    const QString pageFilter = filter();
    const quint64 generation = m_generation;
    const int nextPage = m_page + 1;
    OrgApi &api = m_provider ? m_provider->api() : OrgApi::instance();
    try {
        auto request = api.getAnnouncements(pageFilter, nextPage);
        const AnnouncementFeedResult reply = co_await request;
        if (!self) co_return;
        m_loadingMore = false;
        // Another tab was chosen meanwhile, or the first page is loading
        // again: this page extends a list no longer shown, and storing its
        // number would make the next request skip a page.
        if (filter() == pageFilter && m_generation == generation) {
            m_page = nextPage;
            m_items->append(reply.announcements);
            m_hasMore = reply.announcements.size() >= OrgApi::kAnnouncementPageSize;
        }
        emit stateChanged();
    } catch (const std::exception &failure) {
        if (!self) co_return;
        m_loadingMore = false;
        emit stateChanged();
        ThemeExtensions::instance().showErrorSnackBar(this, u"加载更多失败: "_s + errorText(failure));
    }
}

QCoro::Task<> AnnouncementListController::markReadFromCard(QString objectId)
{
    m_items->setMarking(objectId, true);
    const QPointer self(this);
    bool marked = false;
    if (m_provider) {
        auto request = m_provider->markRead(objectId);
        marked = co_await request;
    }
    if (!self) co_return;
    m_items->setMarking(objectId, false);
    if (!marked) {
        ThemeExtensions::instance().showErrorSnackBar(this, u"标记已读失败，请重试"_s);
        co_return;
    }
    showAsRead(objectId);
    if (m_unreadCount > 0) --m_unreadCount;
    emit stateChanged();
}

QCoro::Task<> AnnouncementListController::showDetail(AnnouncementItem item)
{
    const QPointer self(this);
    const bool wasUnread = !item.isRead;
    auto detail = CustomNavigator::of().push(QVariant(detailPageUrl()), {{u"item"_s, QVariant::fromValue(item)}});
    co_await detail;
    // The tab's count is left to the next first-page load: the detail page
    // lowered the shared one as it marked the announcement read.
    if (!self || !wasUnread) co_return;
    showAsRead(item.objectId);
}

void AnnouncementListController::showAsRead(const QString &objectId)
{
    if (m_tabIndex == kUnreadTab)
        m_items->remove(objectId);
    else
        m_items->markRead(objectId, IsoDateTime::fromDateTime(now()));
}
