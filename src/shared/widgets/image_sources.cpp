/*
 * Decides which picture an image view shows, turns server and local paths into URLs, and derives
 * the letter for an avatar. kindOf resolves the url through api() and hands everything to the
 * static sourceKind, which judges by its arguments alone.
 */
#include "shared/widgets/image_sources.h"

#include "core/api/api_service.h"

#include <QJSEngine>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

ImageSources::Kind ImageSources::sourceKind(const QString &url, const QString &path, const QString &thumbnail,
                                            const QString &resolvedUrl)
{
    // A local path outranks the thumbnail: url, thumbnail and path together give LocalFile, and
    // only without the path Progressive.
    if (!thumbnail.isEmpty() && path.isEmpty() && !url.isEmpty()) return Progressive;
    if (!path.isEmpty()) return LocalFile;
    if (!url.isEmpty() && !resolvedUrl.isEmpty()) return Network;
    return Error;
}

QString ImageSources::avatarPlaceholderText(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return u"?"_s;
    // A whole character as the reader sees it: an emoji, a surrogate pair or
    // a letter with its combining marks is never cut in two.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    graphemes.toEnd();
    // Stepping back from the end finds where the last character starts: "Anna" gives 3, so the
    // result is "A".
    const qsizetype start = graphemes.toPreviousBoundary();
    return trimmed.mid(start < 0 ? 0 : start).toUpper();
}

ImageSources &ImageSources::instance()
{
    static ImageSources sources;
    return sources;
}

ImageSources *ImageSources::create(QQmlEngine *, QJSEngine *)
{
    ImageSources *sources = &instance();
    // Without this the QML engine would take ownership and delete a static object.
    QJSEngine::setObjectOwnership(sources, QJSEngine::CppOwnership);
    return sources;
}

void ImageSources::setApiService(ApiService *api)
{
    m_api = api;
}

ApiService &ImageSources::api() const
{
    // m_api is a QPointer, so a destroyed service also falls back to the process instance.
    return m_api ? *m_api : ApiService::instance();
}

ImageSources::Kind ImageSources::kindOf(const QString &url, const QString &path, const QString &thumbnail) const
{
    return sourceKind(url, path, thumbnail, resolve(url));
}

QString ImageSources::resolve(const QString &path) const
{
    return api().parseFileURL(path);
}

QUrl ImageSources::localFile(const QString &path) const
{
    return QUrl::fromLocalFile(path);
}

QString ImageSources::avatarPlaceholderText(const QVariant &name) const
{
    return name.isNull() || !name.isValid() ? u"?"_s : avatarPlaceholderText(name.toString());
}
