/*
 * Each reset emits changed(), without checking whether anything differed before.
 */
#include "features/crm/crm_customer_provider.h"

void CrmCustomerProvider::reset()
{
    emit changed();
}
