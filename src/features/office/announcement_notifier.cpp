#include "features/office/announcement_notifier.h"

AnnouncementNotifier &AnnouncementNotifier::instance()
{
    static AnnouncementNotifier notifier;
    return notifier;
}

void AnnouncementNotifier::clear()
{
    if (!m_hasNew) return;
    m_hasNew = false;
    emit hasNewChanged(false);
}
