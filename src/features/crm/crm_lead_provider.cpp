/*
 * Both resets emit the same changed(), so listeners cannot tell them apart.
 */
#include "features/crm/crm_lead_provider.h"

void CrmLeadProvider::reset()
{
    emit changed();
}

void CrmLeadProvider::resetOcean()
{
    emit changed();
}
