#pragma once

#include <QColor>
#include <QList>
#include <QString>

// The text of a text message as it is drawn: cut when an expand action can
// show the rest, then split into plain runs and web addresses.

// The text shown for `text`: its first `maxLength` UTF-16 units when it is
// longer and `canExpand`, else all of it. A cut never splits a surrogate
// pair: it then stops one unit earlier, so no half of an emoji is drawn.
QString messageTextDisplay(const QString &text, int maxLength, bool canExpand);

// One run of the shown text: plain, or a web address.
struct TextMessageSpan
{
    QString text;
    bool isLink = false;

    bool operator==(const TextMessageSpan &) const = default;
};

// `text` split into plain runs and links: an "http://", "https://" or
// "www." address, without the closing punctuation it ends in (a full stop,
// a closing bracket or quote, ASCII or full-width), which stays in the
// plain run after it. The spans put together give `text` back.
QList<TextMessageSpan> textMessageSpans(const QString &text);

// The spans as rich text for a read-only text view: every character
// escaped, so nothing a peer wrote is read as markup; line breaks and runs
// of spaces kept; each link an anchor whose target is its index in `spans`
// (never the peer's text), drawn in `linkColor` and underlined.
QString textMessageHtml(const QList<TextMessageSpan> &spans, const QColor &linkColor);

// The address a link opens: "https://" put before a "www." link.
QString textMessageLinkAddress(const QString &link);
