/*
 * Each reset emits changed(), without checking whether anything differed before.
 */
#include "features/crm/crm_opportunity_provider.h"

void CrmOpportunityProvider::reset()
{
    emit changed();
}
