// The splitter that finds JSON objects glued together in one WebSocket text.
#include "core/utils/websocket/json_object_splitter.h"
#include "fuzz_support.h"

#include <QJsonDocument>

// Feeds arbitrary text to the splitter and checks the pieces' bounds and braces, then compares
// with Qt's own JSON parser wherever that accepts the entire text as one object.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(Fuzz::bytes(data, size));
    const QList<JsonObjectSplitter::Piece> pieces = JsonObjectSplitter::split(text);

    // Lowest index the next piece may start at. Ends are inclusive, so "{}{}" gives pieces 0-1 and
    // 2-3, and this goes 0, 2, 4.
    qsizetype after = 0;
    for (const JsonObjectSplitter::Piece &piece : pieces) {
        Fuzz::require(piece.start >= after && piece.start < piece.end && piece.end < text.size(),
                      "pieces overlap or leave the text");
        Fuzz::require(text.at(piece.start) == u'{' && text.at(piece.end) == u'}', "a piece is not braced");
        after = piece.end + 1;
    }

    // One well-formed object is found whole, as itself.
    QJsonParseError error;
    // Parses the decoded text, not the raw input, because fromUtf8 replaces malformed bytes and
    // both readers must see the same characters.
    const QJsonDocument whole = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && whole.isObject()) {
        Fuzz::require(pieces.size() == 1, "one JSON object is not one piece");
        Fuzz::require(pieces.first().object == whole.object(), "the piece decodes to another object");
    }
    return 0;
}
