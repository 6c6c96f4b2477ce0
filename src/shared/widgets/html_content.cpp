/*
 * Rewrites server HTML with regular expressions, without building a document tree. prepare()
 * removes the listed elements and then passes each matched image source through the caller's
 * function; toPlainText() reduces markup to one line. Both depend on the order of their
 * replacements.
 */
#include "shared/widgets/html_content.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {
constexpr auto kCaseless = QRegularExpression::CaseInsensitiveOption;
// \s, \b and the trimming match Unicode white space and letters, not only ASCII.
constexpr auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;

const QRegularExpression &tagPattern()
{
    static const QRegularExpression pattern(u"<[^>]*>"_s, kUnicode);
    return pattern;
}

const QRegularExpression &imgSrcPattern()
{
    // Three groups, so that only the middle one, the address, is replaced. The white space before
    // src keeps data-src from matching.
    static const QRegularExpression pattern(u"(<img\\b[^>]*?\\ssrc=\")([^\"]*)(\")"_s, kCaseless | kUnicode);
    return pattern;
}

const QRegularExpression &dangerousTagPattern()
{
    // The \b ends the name: <form> matches, <format> does not.
    static const QRegularExpression pattern(u"<\\s*/?\\s*(script|style|iframe|object|embed|form)\\b[^>]*>"_s,
                                            kCaseless | kUnicode);
    return pattern;
}

const QRegularExpression &dangerousBlockPattern()
{
    // \1 asks for the closing tag of the same name, and the lazy [\s\S]*? runs across line breaks
    // up to the first one.
    static const QRegularExpression pattern(
        u"<\\s*(script|style|iframe|object|embed|form)\\b[\\s\\S]*?<\\s*/\\s*\\1\\s*>"_s, kCaseless | kUnicode);
    return pattern;
}
} // namespace

QString HtmlContent::prepare(const QString &html, const FileUrl &fileUrlOf)
{
    if (html.isEmpty()) return {};
    QString result = html;
    // Whole elements go first: with the tags removed beforehand, no pair would be left to match
    // and a script's text would stay behind as content.
    result.remove(dangerousBlockPattern());
    result.remove(dangerousTagPattern());

    QString withSources;
    qsizetype copied = 0;
    auto images = imgSrcPattern().globalMatch(result);
    // The output grows in a separate string, so the match offsets into `result` stay valid;
    // `copied` marks the end of what has been taken over.
    while (images.hasNext()) {
        const QRegularExpressionMatch image = images.next();
        withSources += QStringView(result).mid(copied, image.capturedStart() - copied);
        withSources += image.captured(1) + fileUrlOf(image.captured(2)) + image.captured(3);
        copied = image.capturedEnd();
    }
    withSources += QStringView(result).mid(copied);
    return withSources;
}

QString HtmlContent::toPlainText(const QString &html)
{
    if (html.isEmpty()) return {};
    const QRegularExpression blockTag(u"<\\s*(br|p|div|li|h[1-6])\\b[^>]*>"_s, kCaseless | kUnicode);
    const QRegularExpression whiteSpace(u"\\s+"_s, kUnicode);

    QString text = html;
    // Must precede the removal of tags, or words would run together: <p>a</p><p>b</p> gives "a b",
    // not "ab".
    text.replace(blockTag, u" "_s);
    text.remove(tagPattern());
    // Entities are decoded after the tags are gone, so &lt;b&gt; survives as the visible text <b>.
    text.replace(u"&nbsp;"_s, u" "_s);
    text.replace(u"&amp;"_s, u"&"_s);
    text.replace(u"&lt;"_s, u"<"_s);
    text.replace(u"&gt;"_s, u">"_s);
    text.replace(u"&quot;"_s, u"\""_s);
    text.replace(u"&#39;"_s, u"'"_s);
    text.replace(whiteSpace, u" "_s);
    return text.trimmed();
}
