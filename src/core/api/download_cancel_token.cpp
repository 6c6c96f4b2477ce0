/*
 * Sets the flag before emitting, so slots already see isCancelled().
 */
#include "core/api/download_cancel_token.h"

void DownloadCancelToken::cancel()
{
    if (m_cancelled) return;
    m_cancelled = true;
    emit cancelled();
}
