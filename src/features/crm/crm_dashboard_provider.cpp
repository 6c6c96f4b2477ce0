/*
 * Each reset emits changed(), without checking whether anything differed before.
 */
#include "features/crm/crm_dashboard_provider.h"

void CrmDashboardProvider::reset()
{
    emit changed();
}
