#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Several JSON objects may arrive back to back in one text message. This finds
// the top-level objects by counting braces outside strings (a backslash skips
// the next character, inside strings or not) and decodes each one.
namespace JsonObjectSplitter {

struct Piece
{
    qsizetype start = 0; // index of the opening brace
    qsizetype end = 0;   // index of the closing brace
    QString text;        // the trimmed text from start through end
    // Empty when the text does not decode as a JSON object.
    std::optional<QJsonObject> object;
};

// The non-empty pieces in text order. A closing brace without an opening one
// leaves the depth below zero, so no later object of that text is found.
QList<Piece> split(const QString &text);

} // namespace JsonObjectSplitter
