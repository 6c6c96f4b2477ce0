#pragma once

#include <QCoroTask>
#include <QString>

// The desktop's way of handing a short text to another application (the
// share sheet other systems have). The drive's share sheet passes it a line
// naming the file and, when there is one, the share link.
class TextShareSheet
{
public:
    virtual ~TextShareSheet() = default;

    // Completes once the text is handed over (or the desktop refused it,
    // which is logged). Never throws.
    virtual QCoro::Task<> shareText(QString text) = 0;

    // The process's sheet: the mail composer unless one was installed.
    static TextShareSheet &instance();
    // Installs `sheet` as the process's sheet; null restores the mail
    // composer. The caller keeps ownership.
    static void setInstance(TextShareSheet *sheet);
};
