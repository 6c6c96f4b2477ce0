#pragma once

#include "platform/text_share_sheet.h"

#include <QUrl>

// Linux has no share sheet: the text becomes the body of a new mail in the
// desktop's mail composer (a "mailto:" address opened through the desktop),
// from where the user sends it on or copies it.
class MailtoTextShareSheet : public TextShareSheet
{
public:
    QCoro::Task<> shareText(QString text) override;

    // "mailto:?body=" and the text percent-encoded as UTF-8, so that line
    // breaks, "&", "#" and "?" in it stay part of the body.
    static QUrl composeUrl(const QString &text);
};
