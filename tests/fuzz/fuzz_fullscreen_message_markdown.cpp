// A peer's message content on its way to the full-screen viewer: JSON read as
// the content map (anything else as the text of a text message), its Markdown,
// then the styled rich text. Whatever the content, every picture's address has
// gone through the resolver, and the styling changes no character of the text
// that Markdown without HTML shows (lines and spaces may fall otherwise).
#include "features/chat/widgets/fullscreen_message_markdown.h"
#include "fuzz_support.h"

#include <QJsonDocument>
#include <QTextBlock>
#include <QTextDocument>

namespace {
const QString kResolvedMark = QStringLiteral("resolved:");

// The characters the viewer shows, apart from how lines and spaces fall: Qt's
// HTML writer and reader drop control characters (a NUL, U+0018) and empty
// paragraphs around degenerate tables that its Markdown reader keeps.
QString fuzzShownCharacters(QString text)
{
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Control && c != u'\n' && c != u'\t'; });
    return text.simplified();
}

QString fuzzViewerPlainText(const QString &markdown)
{
    QTextDocument document;
    document.setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                   QTextDocument::MarkdownNoHTML));
    return document.toPlainText();
}
} // namespace

// Reading the rich text back needs fonts and style sheets.
extern "C" bool brevantFuzzNeedsGuiApplication()
{
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = Fuzz::bytes(data, size);
    const QJsonDocument json = QJsonDocument::fromJson(bytes);
    const QJsonObject content = json.isObject() ? json.object()
                                                : QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                              {QStringLiteral("text"), QString::fromUtf8(bytes)}};
    const QString markdown = FullscreenMessageMarkdown::markdownFor(content);
    const QString html = FullscreenMessageMarkdown::styledHtml(
        markdown, {Qt::black, Qt::gray, Qt::lightGray}, [](const QString &path) { return kResolvedMark + path; });

    QTextDocument shown;
    shown.setHtml(html);
    for (QTextBlock block = shown.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                Fuzz::require(it.fragment().charFormat().toImageFormat().name().startsWith(kResolvedMark),
                              "a picture kept its unresolved address");
    Fuzz::require(fuzzShownCharacters(shown.toPlainText()) == fuzzShownCharacters(fuzzViewerPlainText(markdown)),
                  "the styling changed the text");
    return 0;
}
