/*
 * Forwards QML calls to HtmlContent, resolving image paths through ApiService at the time of each
 * call; the plain text needs no server.
 */
#include "shared/widgets/html_content_text.h"

#include "core/api/api_service.h"
#include "shared/widgets/html_content.h"

HtmlContentText::HtmlContentText(QObject *parent)
    : QObject(parent)
{
}

QString HtmlContentText::prepared(const QString &html) const
{
    return HtmlContent::prepare(html, [](const QString &path) { return ApiService::instance().parseFileURL(path); });
}

QString HtmlContentText::plainText(const QString &html) const
{
    return HtmlContent::toPlainText(html);
}
