#include "features/crm/crm_draft_provider.h"

void CrmDraftProvider::reset()
{
    emit changed();
}
