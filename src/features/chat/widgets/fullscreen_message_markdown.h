#pragma once

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <functional>

// The text the full-screen message viewer shows: a message's content as
// Markdown by its kind, and that Markdown as rich text in the viewer's styles.
class FullscreenMessageMarkdown
{
public:
    struct Style
    {
        QColor textColor;
        // Block quotes.
        QColor secondaryColor;
        // Behind inline code.
        QColor codeBackground;
    };

    // The Markdown of a content map by its "type" ("text" when missing);
    // addresses and file names as stored.
    static QString markdownFor(const QJsonObject &content);
    // A value as plain text, maps as {key: value, ...} and lists as [a, b].
    static QString plainText(const QJsonValue &value);
    // The Markdown as rich text: paragraphs of 18 pixels at 1.8 lines,
    // headings of 28, 24 and 20 in bold, quotes in italics. Raw HTML inside
    // the text stays text: a peer's "<img>" or "<b>" is shown as written.
    // Each picture's address goes through `resolveImage` when given; a
    // picture it gives no address for is left out.
    // The addresses of the pictures in the Markdown, in order, as written.
    static QStringList imageNames(const QString &markdown);
    static QString styledHtml(const QString &markdown, const Style &style,
                              const std::function<QString(const QString &)> &resolveImage = {});
};
