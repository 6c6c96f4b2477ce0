// Server HTML on its way to the rich-text view and to list previews. Whatever
// the text, both steps end in reasonable time (no runaway backtracking in
// their patterns); preparing only removes when image sources keep their
// value; the preview is one trimmed line with single spaces.
#include "fuzz_support.h"
#include "shared/widgets/html_content.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString html = QString::fromUtf8(Fuzz::bytes(data, size));
    const QString prepared = HtmlContent::prepare(html, [](const QString &path) { return path; });
    Fuzz::require(prepared.size() <= html.size(), "preparing added text of its own");

    const QString text = HtmlContent::toPlainText(html);
    Fuzz::require(text == text.trimmed(), "the preview is not trimmed");
    static const QRegularExpression otherSpace(QStringLiteral("\\s\\s|[^\\S ]"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    Fuzz::require(!text.contains(otherSpace), "the preview keeps a run of white space or a line break");
    return 0;
}
