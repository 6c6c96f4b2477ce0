/*
 * Turns a message's content map into Markdown and Markdown into HTML with the viewer's sizes and
 * colours. markdownFor() picks a form by message type and falls back to plainText() for types it
 * does not know. styledHtml() and imageNames() parse Markdown with the same options, so a caller
 * can learn the picture names first and then supply a source for each through `resolveImage`.
 * Nothing is kept between calls; each parse uses a document of its own.
 */
#include "features/chat/widgets/fullscreen_message_markdown.h"

#include <QFont>
#include <QJsonArray>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// Also the size of headings below level 3, which are treated as paragraphs throughout.
constexpr int kViewerParagraphPixels = 18;
constexpr int kViewerLineHeightPercent = 180;

int viewerHeadingPixels(int level)
{
    switch (level) {
    case 1:
        return 28;
    case 2:
        return 24;
    case 3:
        return 20;
    default:
        return kViewerParagraphPixels;
    }
}
} // namespace

// Writes nested values by calling itself. Strings and keys get no quotes: {"a": 1, "b": [true,
// null]} becomes {a: 1, b: [true, null]}.
QString FullscreenMessageMarkdown::plainText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QStringList entries;
        for (auto it = object.begin(); it != object.end(); ++it)
            entries << it.key() + u": "_s + plainText(it.value());
        return u'{' + entries.join(u", "_s) + u'}';
    }
    case QJsonValue::Array: {
        QStringList items;
        for (const QJsonValue &item : value.toArray())
            items << plainText(item);
        return u'[' + items.join(u", "_s) + u']';
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Double: {
        // Whole numbers without a fraction, as they were written; others as Qt writes them.
        const double number = value.toDouble();
        // Below this limit a double holds whole numbers exactly and the cast to qint64 cannot
        // overflow. 1234567 thus stays "1234567", where the general form with its six digits would
        // give "1.23457e+06"; 0.5 takes the general form.
        constexpr double kExactIntegerLimit = 9007199254740992.0; // 2^53
        if (std::abs(number) < kExactIntegerLimit && number == std::trunc(number))
            return QString::number(qint64(number));
        return QString::number(number);
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return u"null"_s;
}

QString FullscreenMessageMarkdown::markdownFor(const QJsonObject &content)
{
    // A type that is missing or not a string counts as text.
    const QString type = content.value("type"_L1).toString(u"text"_s);
    // A field that is missing or not a string reads as empty, so the labels below can stand
    // without a value.
    const auto text = [&content](QLatin1StringView key) { return content.value(key).toString(); };
    if (type == "text"_L1) return text("text"_L1);
    if (type == "image"_L1) return u"![图片]("_s + text("url"_L1) + u')';
    if (type == "video"_L1) return u"**视频**\n\n"_s + text("url"_L1);
    if (type == "audio"_L1) return u"**语音消息**"_s;
    if (type == "file"_L1) return u"**文件:** "_s + text("fileName"_L1) + u"\n\n"_s + text("url"_L1);
    if (type == "music"_L1) return u"**音乐:** "_s + text("title"_L1) + u"\n\n"_s + text("singer"_L1);
    if (type == "user"_L1) return u"**名片:** "_s + content.value("user"_L1).toObject().value("nickname"_L1).toString();
    if (type == "call"_L1) {
        const QJsonValue callType = content.value("callType"_L1);
        // Goes through plainText() so that a value that is not a string still shows; "video" gives
        // "**通话记录:** video通话".
        return u"**通话记录:** "_s + (callType.isUndefined() || callType.isNull() ? u"未知"_s : plainText(callType)) +
               u"通话"_s;
    }
    if (type == "location"_L1) {
        const QJsonValue name = content.value("name"_L1);
        QString markdown = u"**位置:** "_s + (name.isUndefined() || name.isNull() ? u"位置"_s : plainText(name));
        const QString address = text("address"_L1);
        // An empty address adds no blank paragraph after the name.
        if (!address.isEmpty()) markdown += u"\n\n"_s + address;
        return markdown;
    }
    // An unknown type shows its whole content map instead of an empty page.
    return plainText(content);
}

QStringList FullscreenMessageMarkdown::imageNames(const QString &markdown)
{
    QTextDocument document;
    // These options must stay equal to those in styledHtml(), or the names listed here could
    // differ from the ones it asks `resolveImage` for.
    document.setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                   QTextDocument::MarkdownNoHTML));
    // Names come in document order, and a picture used twice is listed twice.
    QStringList names;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().isValid() && it.fragment().charFormat().isImageFormat())
                names << it.fragment().charFormat().toImageFormat().name();
    return names;
}

// Works in passes whose order matters: parse, gather the wanted formats by position, set line
// heights, set character formats, and last remove pictures without a source. Setting formats
// leaves the text length alone, so the gathered positions hold until the removal, which is the one
// step that shifts them.
QString FullscreenMessageMarkdown::styledHtml(const QString &markdown, const Style &style,
                                              const std::function<QString(const QString &)> &resolveImage)
{
    QTextDocument document;
    // The paragraph size also for what the text does not format itself (list bullets).
    QFont paragraphFont = document.defaultFont();
    paragraphFont.setPixelSize(kViewerParagraphPixels);
    document.setDefaultFont(paragraphFont);
    // Without HTML: markup in a peer's text is shown as typed, never interpreted.
    document.setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                   QTextDocument::MarkdownNoHTML));
    // The formats to set, gathered first: setting them may split and join the fragments walked.
    struct Span
    {
        int position = 0;
        int length = 0;
        QTextCharFormat format;
        bool image = false;
    };
    QList<Span> spans;
    QList<int> blockPositions;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const int heading = block.blockFormat().headingLevel();
        // Levels 4 to 6 fail this test and get paragraph size, weight and line height.
        const bool isHeading = heading >= 1 && heading <= 3;
        if (!isHeading) blockPositions << block.position();
        // Quotes nested to any depth are styled alike.
        const bool quote = block.blockFormat().intProperty(QTextFormat::BlockQuoteLevel) > 0;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            if (fragment.charFormat().isImageFormat()) {
                QTextImageFormat image = fragment.charFormat().toImageFormat();
                // An empty name from the resolver marks the picture for removal in the last pass;
                // without a resolver the name from the Markdown stays.
                image.setName(resolveImage ? resolveImage(image.name()) : image.name());
                spans.append({fragment.position(), fragment.length(), image, true});
                continue;
            }
            // The fragment's own format (bold, italic, link) in the viewer's sizes and colours.
            QTextCharFormat format = fragment.charFormat();
            // The parser's relative size for headings and any point size are dropped, so that the
            // pixel size set below is the only one left to decide.
            format.clearProperty(QTextFormat::FontSizeAdjustment);
            format.clearProperty(QTextFormat::FontPointSize);
            // The quote's colour goes before the heading's, so a heading inside a quote is large
            // and bold but in the secondary colour.
            format.setForeground(quote ? style.secondaryColor : style.textColor);
            format.setProperty(QTextFormat::FontPixelSize,
                               isHeading ? viewerHeadingPixels(heading) : kViewerParagraphPixels);
            if (isHeading) format.setFontWeight(QFont::Bold);
            if (quote) format.setFontItalic(true);
            // Code is recognised by its fixed-pitch font, which the parser sets for inline code
            // and code blocks.
            if (fragment.charFormat().fontFixedPitch()) format.setBackground(style.codeBackground);
            spans.append({fragment.position(), fragment.length(), format, false});
        }
    }
    QTextCursor cursor(&document);
    // Paragraphs (and list items and quotes) get the airy line height; headings keep their own.
    QTextBlockFormat lineHeight;
    // 180 percent, so 1.8 times the natural height of a line.
    lineHeight.setLineHeight(kViewerLineHeightPercent, QTextBlockFormat::ProportionalHeight);
    for (const int position : std::as_const(blockPositions)) {
        cursor.setPosition(position);
        // Merged, not set: a block's list indent and quote level must survive.
        cursor.mergeBlockFormat(lineHeight);
    }
    for (const Span &span : std::as_const(spans)) {
        cursor.setPosition(span.position);
        cursor.setPosition(span.position + span.length, QTextCursor::KeepAnchor);
        // Replaces the format whole, which is what makes the cleared size properties disappear; a
        // merge would keep them. Bold, italics and links survive because the format began as a
        // copy of the fragment's own.
        cursor.setCharFormat(span.format);
    }
    // Pictures without a source are left out (from the end, so that earlier positions stay).
    for (auto it = spans.crbegin(); it != spans.crend(); ++it) {
        // Looks at the name after resolving, so a picture that had a name in the Markdown is
        // removed too when the resolver gave none.
        if (!it->image || !it->format.toImageFormat().name().isEmpty()) continue;
        cursor.setPosition(it->position);
        cursor.setPosition(it->position + it->length, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    // The HTML carries the sizes and colours itself, so it outlives the document, which ends here.
    return document.toHtml();
}
