#pragma once

#include "core/models/message_model.h"

#include <QByteArrayView>
#include <QList>
#include <QStringView>

#include <optional>

// Reads a page of messages straight from the reply's UTF-8 JSON text. A page
// of history holds thousands of messages; building Qt's generic document
// first (a tree of values, each key and text stored once more) and reading
// the models from it costs twice what walking the bytes once does.
//
// The reader takes only what it is sure of: well-formed JSON whose messages
// MessageModel::fromJson would accept, with ordinary strings and numbers.
// For anything else (a refused record, a repeated field, an unusual escape or
// number, malformed text) it gives nothing, and the caller reads the text the
// generic way, which then reports or accepts exactly as it always has.
class MessagePageReader
{
public:
    // A JSON array of message records.
    static std::optional<QList<MessageModel>> readList(QByteArrayView json);
    // A reply's data: an object whose `listKey` holds the list; an absent or
    // null list gives an empty page, other keys are passed over.
    static std::optional<QList<MessageModel>> readPage(QByteArrayView json, QStringView listKey);
};
