/*
 * Each reset emits changed(), without checking whether anything differed before.
 */
#include "features/crm/crm_capability_provider.h"

void CrmCapabilityProvider::reset()
{
    emit changed();
}
