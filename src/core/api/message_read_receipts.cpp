/*
 * Turns the JSON of a read-receipt page into value structs. The page reader takes its counters
 * itself and leaves the "readers" list to ApiReply::modelList, with MessageReadReceiptItem as the
 * element type. A ModelParseError passing through either reader gets that reader's name added, so
 * the final error tells where reading failed.
 */
#include "core/api/message_read_receipts.h"

#include "core/api/api_reply_list.h"
#include "core/models/model_json.h"
#include "core/models/model_parse_error.h"

using namespace Qt::StringLiterals;
using namespace ModelJson;

MessageReadReceiptItem MessageReadReceiptItem::fromJson(const QJsonObject &json)
{
    try {
        const JsonRecord record(json);
        MessageReadReceiptItem item;
        item.userId = stringOr(record, u"userId", QString());
        item.nickname = stringOr(record, u"nickname", QString());
        item.avatar = stringOr(record, u"avatar", QString());
        // A time that does not read is shown as unknown rather than losing the reader.
        if (const auto readAt = optionalString(record, u"readAt")) item.readAt = IsoDateTime::parse(*readAt);
        return item;
    } catch (ModelParseError &error) {
        // The catch is by reference and the throw is bare, so the name is added to the same error
        // object that travels on.
        error.addReader("MessageReadReceiptItem.fromJson"_L1);
        throw;
    }
}

MessageReadReceipts MessageReadReceipts::fromJson(const QJsonObject &json)
{
    try {
        const JsonRecord record(json);
        MessageReadReceipts receipts;
        receipts.total = intOr(record, u"total", 0);
        receipts.hasMore = boolOr(record, u"hasMore", false);
        receipts.readers = ApiReply::modelList<MessageReadReceiptItem>(json, u"readers");
        return receipts;
    } catch (ModelParseError &error) {
        error.addReader("MessageReadReceipts.fromJson"_L1);
        throw;
    }
}
