#include "shared/widgets/notification_center_entry_controller.h"

#include "core/navigation/custom_navigator.h"
#include "core/providers/app_providers.h"
#include "features/office/notification_provider.h"

using namespace Qt::StringLiterals;

// In a named namespace: coroutine frames hold it, and their fields need types with linkage.
namespace NotificationCentreEntryDetail {
struct CentreState
{
    bool open = false;
    // Counts the openings, so that the end of an earlier centre leaves a later one's flag alone.
    quint64 openings = 0;
};
} // namespace NotificationCentreEntryDetail
using NotificationCentreEntryDetail::CentreState;

namespace {

CentreState &centreState()
{
    static CentreState state;
    return state;
}
} // namespace

NotificationCenterEntryController::NotificationCenterEntryController(QQuickItem *parent)
    : QQuickItem(parent)
{
}

NotificationCenterEntryController::~NotificationCenterEntryController() = default;

QUrl NotificationCenterEntryController::centrePageUrl()
{
    return QUrl(u"qrc:/Brevant/features/office/NotificationCenterPage.qml"_s);
}

bool NotificationCenterEntryController::isCentreOpen()
{
    return centreState().open;
}

int NotificationCenterEntryController::unreadCount() const
{
    return m_provider ? m_provider->unread().unreadCount : 0;
}

void NotificationCenterEntryController::componentComplete()
{
    QQuickItem::componentComplete();
    AppProviders *providers = AppProviders::of(this);
    m_provider = providers ? providers->notifications() : nullptr;
    if (!m_provider) return;
    connect(m_provider, &NotificationProvider::changed, this, &NotificationCenterEntryController::unreadCountChanged);
    emit unreadCountChanged();
}

void NotificationCenterEntryController::openOrClose()
{
    CentreState &state = centreState();
    if (state.open) {
        state.open = false;
        CustomNavigator::of().popAll();
        return;
    }
    state.open = true;
    const quint64 opening = ++state.openings;
    CustomNavigator::of().popAll();
    // Not bound to this bell: the flag must fall when the centre goes, whichever bell is left.
    showCentre(opening);
}

QCoro::Task<> NotificationCenterEntryController::showCentre(quint64 opening)
{
    auto pushed = CustomNavigator::of().push(QVariant(centrePageUrl()));
    co_await pushed;
    CentreState &state = centreState();
    if (state.openings == opening) state.open = false;
}
