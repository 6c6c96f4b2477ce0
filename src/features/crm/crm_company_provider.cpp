/*
 * Each clear emits changed(), without checking whether anything differed before.
 */
#include "features/crm/crm_company_provider.h"

void CrmCompanyProvider::clear()
{
    emit changed();
}
