// A page of history read straight from its text against the generic JSON
// reader and MessageModel::fromJson: the first byte picks the form (a bare
// list, or a reply's data holding it under "array"), the rest is the text.
// What the page reader takes, the generic reader must take too and read to
// the same messages; it may leave anything to the generic reader.
#include "core/api/api_reply_list.h"
#include "core/models/message_model.h"
#include "core/models/message_page_reader.h"
#include "core/models/model_parse_error.h"
#include "core/utils/json_text.h"
#include "fuzz_support.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

namespace {
std::optional<QList<MessageModel>> genericMessageList(const QByteArray &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isArray()) return std::nullopt;
    try {
        return ApiReply::modelList<MessageModel>(document.array(), u"array");
    } catch (const ModelParseError &) {
        return std::nullopt;
    }
}

// As the message API reads a reply's data: null gives an empty page.
std::optional<QList<MessageModel>> genericMessagePage(const QByteArray &text)
{
    const std::optional<QJsonValue> value = JsonText::parse(text);
    if (!value || !(value->isObject() || value->isNull())) return std::nullopt;
    try {
        return ApiReply::modelList<MessageModel>(value->toObject(), u"array");
    } catch (const ModelParseError &) {
        return std::nullopt;
    }
}

QByteArray messagePageJson(const QList<MessageModel> &page)
{
    QJsonArray list;
    for (const MessageModel &message : page)
        list.append(message.toJson());
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    const bool asList = data[0] % 2 == 0;
    const QByteArray text = Fuzz::bytes(data + 1, size - 1);
    const std::optional<QList<MessageModel>> direct =
        asList ? MessagePageReader::readList(text) : MessagePageReader::readPage(text, u"array");
    if (!direct) return 0;
    const std::optional<QList<MessageModel>> generic = asList ? genericMessageList(text) : genericMessagePage(text);
    Fuzz::require(generic.has_value(), "the page reader took a text the generic reader refuses");
    Fuzz::require(messagePageJson(*direct) == messagePageJson(*generic), "the page reader read other messages");
    Fuzz::require(*direct == *generic, "the page reader read other values");
    return 0;
}
