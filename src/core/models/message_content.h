#pragma once

#include "core/models/iso_date_time.h"
#include "core/models/user_model.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

struct MessageModel;

// The payload of a chat message (`MessageModel::content`): a JSON map whose
// "type" names the kind. The kinds' records below read a content map with the
// defaults the message views apply and write exactly the keys the server and
// the other clients expect of that kind.
//
// Two keys exist only in the copy held in memory: "path" (the file in this
// machine's media cache) and "bytes" (image data for immediate display). They
// never leave the client and are never taken from the server.
//
// Readers take an absent or null key as its default and refuse a value of the
// wrong type with ModelParseError (logged first, like every model reader).
namespace MessageContent {
// What a message bubble shows for a kind no reader knows. Conversation
// previews have their own text (messageContentPreviewFromContent).
inline constexpr QStringView kUnknownKindBubbleText = u"[未知消息类型]";

// The kind a content is shown as: "text" when "type" is missing, null or
// empty; "call" for the eight call signals ("callInvite" ... "callNoAnswer");
// otherwise "type" itself. A "type" that is not a text gives the empty kind,
// which no reader knows.
QString kindOf(const QJsonObject &content);
// One of the eight call signals a call record arrives as.
bool isCallSignalKind(QStringView type);
// A kind a message bubble can draw: "text" ... "system", and "call".
bool isKnownKind(QStringView kind);

// A copy without the local-only keys: at the top level, in the content of
// every item of a chat record, and in the content of a text's quote (at any
// depth of nested records). Content read from the server passes through it
// too, so that no peer can point this client at a local file.
QJsonObject withoutLocalKeys(const QJsonObject &content);
// The content as it goes to the server; the local message keeps the full map.
inline QJsonObject prepareServerContent(const QJsonObject &content)
{
    return withoutLocalKeys(content);
}

// A message's content forwarded to another conversation: a copy, with
// "toUserId" set to the peer of the target single conversation when there is one.
QJsonObject forwardedCopy(const QJsonObject &content, const QString &toUserId);

// The text two contents are compared by: compact JSON with the keys of every
// map in sorted order (the one order a QJsonObject keeps). Equal maps give
// equal texts whatever order their keys were inserted in.
QByteArray contentKey(const QJsonObject &content);
bool sameContent(const QJsonObject &a, const QJsonObject &b);
} // namespace MessageContent

// The quoted message inside a text ("quote"): a snapshot taken when sending.
struct QuoteSnapshot
{
    QString objectId;
    QString userId;
    std::optional<QString> nickname; // written as null when none
    QJsonObject content;             // the quoted content, local-only keys removed
    IsoDateTime createdAt;

    // None when "quote" is not a map or lacks a text "objectId", a text
    // "userId" or a map "content": the views then look the quoted message up
    // by the message's replyToMessageId. An unreadable "createdAt" reads as now.
    static std::optional<QuoteSnapshot> read(const QJsonValue &quote);
    QJsonObject toJson() const;

    bool operator==(const QuoteSnapshot &) const = default;
};

// "text": the trimmed input, the mentioned user ids ("all" for everybody) and
// the quote.
struct TextContent
{
    QString text;
    QStringList atUserIds;              // written only when not empty
    std::optional<QuoteSnapshot> quote; // written only when quoting

    static TextContent read(const QJsonObject &content);
    QJsonObject toJson() const;
};

// "image". No "fileName" goes with an image.
struct ImageContent
{
    std::optional<QString> path; // local only
    qint64 fileSize = 0;
    QString url; // a server file path or an absolute URL
    QString thumbnail;

    static ImageContent read(const QJsonObject &content);
    // "thumbnail" only when not empty.
    QJsonObject toJson() const;
};

// "video". "duration" is written only when at least 1 s was measured.
struct VideoContent
{
    std::optional<QString> path; // local only
    qint64 fileSize = 0;
    QString fileName;
    int durationSeconds = 0;
    QString url;
    QString thumbnail;

    static VideoContent read(const QJsonObject &content);
    QJsonObject toJson() const;
};

// "audio": a voice note ("<epoch ms>.m4a").
struct AudioContent
{
    std::optional<QString> path; // local only
    qint64 fileSize = 0;
    QString fileName = QStringLiteral("音频消息");
    int durationSeconds = 0;
    QString url;
    QString thumbnail;

    static AudioContent read(const QJsonObject &content);
    QJsonObject toJson() const;
};

// "music". "title" and "artist" come from other producers: read, never written.
struct MusicContent
{
    std::optional<QString> path; // local only
    qint64 fileSize = 0;
    QString fileName = QStringLiteral("音乐消息");
    int durationSeconds = 0;
    QString url;
    QString thumbnail;
    std::optional<QString> title;
    std::optional<QString> artist;

    static MusicContent read(const QJsonObject &content);
    QJsonObject toJson() const;
};

// "file", also a file shared from the cloud drive ("fromCloudDrive" true, with
// its "cloudDriveId" and no local path). "mimeType" is read, never written.
struct FileContent
{
    std::optional<QString> path; // local only
    qint64 fileSize = 0;
    QString fileName;
    QString url;
    QString thumbnail;
    bool fromCloudDrive = false;
    QString cloudDriveId;
    std::optional<QString> mimeType;

    static FileContent read(const QJsonObject &content);
    QJsonObject toJson() const;
};

// "location": a picked point in degrees; "name" and "address" are written
// only when not empty.
struct LocationContent
{
    std::optional<double> lat;
    std::optional<double> lng;
    QString name;
    QString address;

    // Both coordinates present, finite and within ±90° and ±180°.
    bool hasValidPoint() const;

    static LocationContent read(const QJsonObject &content);
    QJsonObject toJson() const;
};

// "user": a contact card holding the contact's user record.
struct UserCardContent
{
    UserModel user; // the placeholder UserModel{} when the card holds none

    // Keys missing from the card's "user" read as empty; credential fields
    // that a card should never have held are ignored.
    static UserCardContent read(const QJsonObject &content);
    // The profile fields only: never a session token, the key material or
    // the device's session fields, whatever the record holds.
    QJsonObject toJson() const;
};

// "note": a note shared from the notes.
struct NoteContent
{
    QString noteId;
    QString title = QStringLiteral("无标题");
    QString preview;
    int mediaCount = 0;

    static NoteContent read(const QJsonObject &content);
    QJsonObject toJson() const;
};

// One message inside a chat record.
struct ChatRecordItem
{
    QString userId;
    QString nickname; // empty when the message had none
    std::optional<IsoDateTime> createdAt; // none when absent or unreadable
    QJsonObject content; // without local-only keys

    // The entries of a chat-record content map: none when "messages" is no
    // list; one per element that is a map (others are skipped), its texts
    // empty when absent and its content empty when not a map. Never throws.
    static QList<ChatRecordItem> listFromContent(const QJsonObject &content);

    bool operator==(const ChatRecordItem &) const = default;
};

// "chatRecord": several messages forwarded as one.
struct ChatRecordContent
{
    QString title = QStringLiteral("聊天记录");
    int count = 0;
    QList<ChatRecordItem> messages;

    // The record of `messages` in the order given (the chat store's, newest
    // first), each content without its local-only keys.
    static ChatRecordContent fromMessages(const QString &title, const QList<MessageModel> &messages);

    // Items as ChatRecordItem::listFromContent reads them; "count" defaults to the items kept.
    static ChatRecordContent read(const QJsonObject &content);
    QJsonObject toJson() const;
};

// "system": a notice shown as its text (a recall leaves "撤回了一条消息").
struct SystemContent
{
    QString text;

    static SystemContent read(const QJsonObject &content);
    QJsonObject toJson() const;
};

// A call signal kept as a call record ("callInvite" ... "callNoAnswer"); these
// arrive from the server only.
struct CallRecordContent
{
    QString signal;                             // the "type"
    QString callType = QStringLiteral("voice"); // "voice" or "video"
    std::optional<int> durationSeconds;         // the call's length on "callHangup"

    static CallRecordContent read(const QJsonObject &content);
    QJsonObject toJson() const;
};

// "call": a call record this client adds to its own list without sending it.
struct CallContent
{
    QString callType = QStringLiteral("audio");
    QString callSubType; // the call signal it records

    static CallContent read(const QJsonObject &content);
    QJsonObject toJson() const;
};
