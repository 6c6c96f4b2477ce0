#pragma once

#include <QString>
#include <QVariantMap>

// The payload of a push notification: a lenient reader of a flat key-value
// text (a printed map or flat JSON). "null" becomes a null QVariant,
// "true"/"false" bools, anything else stays text (numbers too). A value
// holding a colon, comma, blank or brace cannot be carried; a piece that
// does not split into exactly key and value is skipped; the last of
// repeated keys wins. Never fails.
class JPushPayload
{
public:
    static QVariantMap parse(const QString &text);
};
