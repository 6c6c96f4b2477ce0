/*
 * Shares text through the desktop's mail composer unless another sheet is installed, which
 * instance() then returns instead.
 */
#include "platform/mailto_text_share_sheet.h"

#include "core/utils/logger.h"

#include <QDesktopServices>

using namespace Qt::StringLiterals;

namespace {
TextShareSheet *g_installedTextShareSheet = nullptr;
}

TextShareSheet &TextShareSheet::instance()
{
    static MailtoTextShareSheet mailComposer;
    return g_installedTextShareSheet ? *g_installedTextShareSheet : mailComposer;
}

// The sheet is not owned, so it must outlive its use; null brings the mail composer back.
void TextShareSheet::setInstance(TextShareSheet *sheet)
{
    g_installedTextShareSheet = sheet;
}

QUrl MailtoTextShareSheet::composeUrl(const QString &text)
{
    // "a&b" becomes "mailto:?body=a%26b".
    return QUrl::fromEncoded("mailto:?body=" + QUrl::toPercentEncoding(text), QUrl::StrictMode);
}

QCoro::Task<> MailtoTextShareSheet::shareText(QString text)
{
    // A failure is only logged; the caller's task still completes normally.
    if (!QDesktopServices::openUrl(composeUrl(text)))
        Logger::warning(u"[TextShareSheet] the desktop has no mail composer for the shared text"_s,
                        u"TextShareSheet"_s);
    co_return;
}
