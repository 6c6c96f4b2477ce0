// Message contents as peers send them: any JSON object through every kind's
// reader. A record a reader accepts is written and read again and must come
// back unchanged (the chat store writes contents it read). The copy for the
// server, which is also what the client keeps of a server message, must hold
// no local-only key where the client strips them.
#include "core/models/message_content.h"
#include "core/models/model_parse_error.h"
#include "fuzz_support.h"

#include <QJsonArray>

#include <array>
#include <optional>

namespace {
template <typename Record>
void readWriteReadContent(const QJsonObject &content)
{
    Fuzz::requireStableRoundTrip<Record>(content, [](const QJsonObject &json) { return Record::read(json); });
}

constexpr std::array kContentReaders{
    &readWriteReadContent<TextContent>,     &readWriteReadContent<ImageContent>,
    &readWriteReadContent<VideoContent>,    &readWriteReadContent<AudioContent>,
    &readWriteReadContent<MusicContent>,    &readWriteReadContent<FileContent>,
    &readWriteReadContent<LocationContent>, &readWriteReadContent<UserCardContent>,
    &readWriteReadContent<NoteContent>,     &readWriteReadContent<ChatRecordContent>,
    &readWriteReadContent<SystemContent>,   &readWriteReadContent<CallRecordContent>,
    &readWriteReadContent<CallContent>,
};

bool holdsLocalKey(const QJsonObject &content);

bool nestedHoldsLocalKey(const QJsonValue &holder)
{
    if (!holder.isObject()) return false;
    const QJsonValue content = holder.toObject().value(QLatin1StringView("content"));
    return content.isObject() && holdsLocalKey(content.toObject());
}

// Written apart from the code under test: the places a local key must not be.
bool holdsLocalKey(const QJsonObject &content)
{
    if (content.contains(QLatin1StringView("path")) || content.contains(QLatin1StringView("bytes"))) return true;
    const QString kind = MessageContent::kindOf(content);
    if (kind == QLatin1StringView("chatRecord")) {
        for (const QJsonValue &item : content.value(QLatin1StringView("messages")).toArray())
            if (nestedHoldsLocalKey(item)) return true;
    }
    if (kind == QLatin1StringView("text")) return nestedHoldsLocalKey(content.value(QLatin1StringView("quote")));
    return false;
}

void checkLocalKeys(const QJsonObject &content)
{
    const QJsonObject forServer = MessageContent::prepareServerContent(content);
    Fuzz::require(!holdsLocalKey(forServer), "the server's copy holds a local-only key");
    Fuzz::require(MessageContent::withoutLocalKeys(forServer) == forServer, "stripping twice changes the content");
    if (!holdsLocalKey(content)) Fuzz::require(forServer == content, "a content without local keys was changed");
    Fuzz::require(MessageContent::sameContent(content, content), "a content differs from itself");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonObject content = Fuzz::jsonObject(data, size);
    (void)MessageContent::isKnownKind(MessageContent::kindOf(content));
    checkLocalKeys(content);
    for (const auto read : kContentReaders)
        read(content);
    return 0;
}
