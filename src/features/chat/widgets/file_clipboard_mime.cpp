/*
 * Offers one local file in several clipboard formats at once, so that file managers and text
 * fields can each take the form they understand.
 */
#include "features/chat/widgets/file_clipboard_mime.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

using namespace Qt::StringLiterals;

std::unique_ptr<QMimeData> FileClipboardMime::build(const QString &localPath)
{
    const QUrl url = QUrl::fromLocalFile(localPath);
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls({url});
    mime->setData(u"x-special/gnome-copied-files"_s, "copy\n" + url.toEncoded());
    mime->setText(localPath);
    return mime;
}

bool FileClipboardMime::putOnClipboard(const QString &localPath)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    // The clipboard owns the data from here on.
    clipboard->setMimeData(build(localPath).release());
    // setMimeData() reports no result, so the URLs are read back and compared.
    const QMimeData *held = clipboard->mimeData();
    return held && held->urls() == QList<QUrl>{QUrl::fromLocalFile(localPath)};
}
