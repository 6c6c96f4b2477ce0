/*
 * Cuts a text into its top-level JSON objects, with their positions, and decodes each. A text that
 * is one valid object is parsed directly; other texts go through one pass that tracks depth,
 * string and escape state. The braces alone decide the boundaries, so a balanced piece that does
 * not parse is still returned, with an empty object.
 */
#include "core/utils/websocket/json_object_splitter.h"

#include <QJsonDocument>

namespace JsonObjectSplitter {

QList<Piece> split(const QString &text)
{
    QList<Piece> pieces;
    // Nearly every text is one object: read it whole, without the scan and a
    // copy of the piece. A valid object is also exactly what the scan finds.
    const QString whole = text.trimmed();
    if (whole.startsWith(u'{') && whole.endsWith(u'}')) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(whole.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && document.isObject()) {
            // Trimming removed only white space, so the first brace of the untrimmed text is where
            // the object begins: for "  {}" start is 2 and end is 2 + 2 - 1 = 3.
            const qsizetype start = text.indexOf(u'{');
            pieces.append(
                {.start = start, .end = start + whole.size() - 1, .text = whole, .object = document.object()});
            return pieces;
        }
    }
    bool escaped = false;
    bool inString = false;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (escaped) {
            escaped = false;
            continue;
        }
        if (c == u'\\') {
            escaped = true;
            continue;
        }
        if (c == u'"') {
            inString = !inString;
            continue;
        }
        if (inString) continue;
        if (c == u'{') {
            if (depth == 0) start = i;
            ++depth;
        } else if (c == u'}') {
            // Only a brace met at depth 1 completes a piece. In {"a":{}}{} the brace at 6 is met
            // at depth 2 and ends nothing; the pieces are 0 to 7 and 8 to 9.
            if (depth == 1) {
                Piece piece{.start = start, .end = i, .text = text.mid(start, i - start + 1).trimmed(), .object = {}};
                if (!piece.text.isEmpty()) {
                    QJsonParseError error;
                    const QJsonDocument document = QJsonDocument::fromJson(piece.text.toUtf8(), &error);
                    if (error.error == QJsonParseError::NoError && document.isObject())
                        piece.object = document.object();
                    pieces.append(std::move(piece));
                }
            }
            --depth;
        }
    }
    return pieces;
}

} // namespace JsonObjectSplitter
