// A peer's text on its way to the text message view. Whatever the text, the
// cut never ends inside a surrogate pair and keeps a prefix; the spans put
// together give the shown text back, no link is empty or ends in closing
// punctuation, no two plain spans touch; the rich text is the text escaped,
// so nothing in it is read as markup, with one anchor per link.
#include "features/chat/widgets/message_types/text_message_spans.h"
#include "fuzz_support.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(Fuzz::bytes(data, size));
    const int maxLength = size > 0 ? data[0] % 64 : 0;
    const QString shown = messageTextDisplay(text, maxLength, true);
    Fuzz::require(text.startsWith(shown), "the cut is no prefix of the text");
    Fuzz::require(shown.size() <= std::max<qsizetype>(maxLength, 0) || shown == text, "the cut is too long");
    Fuzz::require(shown.isEmpty() || !shown.back().isHighSurrogate() || shown.size() == text.size(),
                  "the cut ends inside a surrogate pair");

    const QList<TextMessageSpan> spans = textMessageSpans(shown);
    QString joined;
    int links = 0;
    for (qsizetype i = 0; i < spans.size(); ++i) {
        const TextMessageSpan &span = spans.at(i);
        Fuzz::require(!span.text.isEmpty(), "an empty span");
        if (span.isLink) {
            ++links;
            Fuzz::require(!QStringLiteral(".,;:!?)]}\"'").contains(span.text.back()), "a link ends in punctuation");
        } else {
            Fuzz::require(i == 0 || spans.at(i - 1).isLink, "two plain spans touch");
        }
        joined += span.text;
    }
    Fuzz::require(joined == shown, "the spans do not give the text back");

    // Only the view's own tags are markup: without them, what is left holds
    // no tag and unescapes to the shown text.
    static const QRegularExpression ownTags(
        QStringLiteral("^<div style=\"[^\"]*\">|</div>$|<a href=\"\\d+\" style=\"[^\"]*\">|</a>"));
    const QString html = textMessageHtml(spans, Qt::blue);
    Fuzz::require(html.count(QStringLiteral("<a href=")) == links, "a link without its anchor, or an anchor too many");
    QString body = html;
    body.remove(ownTags);
    Fuzz::require(!body.contains(u'<') && !body.contains(u'>') && !body.contains(u'"'), "markup left in the text");
    body.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    body.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    body.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    body.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    Fuzz::require(body == shown, "the rich text does not show the text");
    return 0;
}
