/*
 * Cuts a message's text, splits it into plain and link spans, and renders these as rich text. The
 * spans cover the text without gaps or overlaps, so joining them gives it back. A link's anchor
 * carries its span index instead of its address, and textMessageLinkAddress() makes the address
 * from the link's text.
 */
#include "features/chat/widgets/message_types/text_message_spans.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {
// The closing punctuation a link never ends in: ASCII . , ; : ! ? ) ] } " '
// and the full-width comma, ideographic full stop and comma, full-width
// semicolon, colon, exclamation and question marks and closing parenthesis,
// 》, 】, ” and both single quotation marks.
constexpr char16_t kLinkClosingPunctuation[] = u".,;:!?)]}\"'\uFF0C\u3002\u3001\uFF1B\uFF1A\uFF01\uFF1F\uFF09\u300B"
                                               u"\u3011\u201D\u2019\u2018";

bool closesLink(QChar c)
{
    return QStringView(kLinkClosingPunctuation).contains(c);
}

const QRegularExpression &textMessageLinkPattern()
{
    // Built once and reused. A match runs only over the listed ASCII characters, so a space or a
    // Chinese character ends it.
    static const QRegularExpression pattern(uR"((?:https?://|www\.)[A-Za-z0-9\-._~:/?#\[\]@!$&'()*+,;=%]+)"_s);
    return pattern;
}
} // namespace

QString messageTextDisplay(const QString &text, int maxLength, bool canExpand)
{
    // A negative limit means no cut. Past this line the text is longer than the limit, so at(end)
    // below is a valid index.
    if (!canExpand || maxLength < 0 || text.size() <= maxLength) return text;
    qsizetype end = maxLength;
    // Keeps a surrogate pair whole: two letters and an emoji make 4 units, and a limit of 3 gives
    // just the letters.
    if (end > 0 && text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate()) --end;
    return text.left(end);
}

QList<TextMessageSpan> textMessageSpans(const QString &text)
{
    QList<TextMessageSpan> spans;
    qsizetype plainStart = 0;
    QRegularExpressionMatchIterator matches = textMessageLinkPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const qsizetype start = match.capturedStart();
        qsizetype end = match.capturedEnd();
        while (end > start && closesLink(text.at(end - 1)))
            --end;
        if (end == start) continue;
        if (start > plainStart) spans.append({text.mid(plainStart, start - plainStart), false});
        spans.append({text.mid(start, end - start), true});
        // Starts at the trimmed end, not the match's, so the punctuation taken off the link shows
        // up in the next plain span.
        plainStart = end;
    }
    if (plainStart < text.size()) spans.append({text.mid(plainStart), false});
    return spans;
}

QString textMessageHtml(const QList<TextMessageSpan> &spans, const QColor &linkColor)
{
    const QString color = linkColor.name(QColor::HexRgb);
    QString html = u"<div style=\"white-space: pre-wrap; line-height: 140%\">"_s;
    for (qsizetype i = 0; i < spans.size(); ++i) {
        const TextMessageSpan &span = spans.at(i);
        // Message text must be escaped before it enters the markup, or a "<" in it would be read
        // as a tag.
        const QString escaped = span.text.toHtmlEscaped();
        if (!span.isLink) {
            html += escaped;
            continue;
        }
        // All three values go into one arg() call, which doesn't look for markers in the inserted
        // text; chained calls would replace a "%2" inside a link such as "%2F".
        html += u"<a href=\"%1\" style=\"color: %2; text-decoration: underline\">%3</a>"_s.arg(QString::number(i),
                                                                                               color, escaped);
    }
    html += u"</div>"_s;
    return html;
}

QString textMessageLinkAddress(const QString &link)
{
    if (link.startsWith(u"http://"_s) || link.startsWith(u"https://"_s)) return link;
    return u"https://"_s + link;
}
