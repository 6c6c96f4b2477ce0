/*
 * Flattens the text by dropping braces and white space, then splits it at commas and each piece at
 * its colon, filling the map in one pass without nesting.
 */
#include "core/services/jpush_payload.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

QVariantMap JPushPayload::parse(const QString &text)
{
    // Nothing below can fail on any text: a piece that does not fit is skipped.
    static const QRegularExpression bracesAndBlanks(u"[{}\\s]"_s);
    QString flat = text;
    // Both quote styles become one, which is stripped below: {'isCall': true, 'messageId': '42'}
    // ends as the bool true and the text 42.
    flat.remove(bracesAndBlanks).replace(u'\'', u'"');
    QVariantMap values;
    for (const QString &piece : flat.split(u',')) {
        const QStringList parts = piece.split(u':');
        if (parts.size() != 2) continue;
        const QString key = QString(parts[0]).remove(u'"');
        const QString value = QString(parts[1]).remove(u'"');
        if (value == "null"_L1)
            values.insert(key, QVariant());
        else if (value == "true"_L1)
            values.insert(key, true);
        else if (value == "false"_L1)
            values.insert(key, false);
        else
            values.insert(key, value);
    }
    return values;
}
