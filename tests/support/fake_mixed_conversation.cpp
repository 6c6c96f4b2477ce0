/*
 * Fills a fake chat model with one long conversation that cycles through message kinds, and
 * registers with the fake file routes the bytes its media messages name. Content, sender, time and
 * id are computed from the message's 1-based index and the arguments, so the same call produces
 * the same messages again. The id and kind helpers are separate so that a caller can work out
 * which message sits at an index without reading the model. The add step creates the conversation
 * first, then builds and stores messages in ascending order, carrying the previous one along
 * because a reply quotes it.
 */
#include "fake_mixed_conversation.h"

#include "core/models/iso_date_time.h"
#include "fake_chat_model.h"
#include "fake_file_routes.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>

#include <utility>

using namespace Qt::StringLiterals;

namespace {
// Pictures are drawn from this many distinct ones, so that a long
// conversation costs the server little memory; each message still names its own file.
constexpr int kMixedPictureVariants = 12;
constexpr int kMixedPictureWidth = 320;
constexpr int kMixedPictureHeight = 240;
// Half the picture's width and height, so a thumbnail keeps the 4:3 shape of the picture it stands
// for.
constexpr int kMixedThumbnailWidth = 160;
constexpr int kMixedThumbnailHeight = 120;
// Seconds between two messages, and a pause every this many messages.
constexpr qint64 kMixedGapSeconds = 20;
constexpr int kMixedPauseEvery = 25;
constexpr qint64 kMixedPauseSeconds = 7 * 60;
// A sender writes this many messages in a row.
constexpr int kMixedRunLength = 3;

// Draws a plain background with a darker ellipse in the middle and returns it as PNG bytes. The
// hue moves 30 degrees per variant (variant 1 gives 30, variant 11 gives 330), so the variants
// differ visibly, and a picture and a thumbnail of the same variant share their colours.
QByteArray mixedPicturePng(int variant, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    const QColor colour = QColor::fromHsv((variant * 360 / kMixedPictureVariants) % 360, 140, 220);
    image.fill(colour);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour.darker(140));
    painter.drawEllipse(QRect(QPoint(size.width() / 4, size.height() / 4), size / 2));
    // Painting has to be finished before the image is encoded below.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Every variant's picture and thumbnail, made once a process.
const std::pair<QList<QByteArray>, QList<QByteArray>> &mixedPictures()
{
    // A function-local static, so the drawing and encoding run on the first call only; later calls
    // return a reference to the same lists. Both lists are indexed by variant.
    static const auto made = [] {
        std::pair<QList<QByteArray>, QList<QByteArray>> pictures;
        for (int variant = 0; variant < kMixedPictureVariants; ++variant) {
            pictures.first.append(mixedPicturePng(variant, QSize(kMixedPictureWidth, kMixedPictureHeight)));
            pictures.second.append(mixedPicturePng(variant, QSize(kMixedThumbnailWidth, kMixedThumbnailHeight)));
        }
        return pictures;
    }();
    return made;
}

// Start time plus 20 seconds per index, plus 7 more minutes for every 25 indexes reached. Message
// 1 is at 08:00:20, message 24 at 08:08:00 (480 s) and message 25 at 08:15:20 (500 + 420 s). Times
// rise strictly with the index, so time order and index order agree.
IsoDateTime mixedMessageTime(int index)
{
    // Milliseconds times 1000: the sum below is in microseconds.
    static const qint64 kFirst = QDateTime(QDate(2026, 2, 1), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch() * 1000;
    const qint64 seconds = qint64(index) * kMixedGapSeconds + qint64(index / kMixedPauseEvery) * kMixedPauseSeconds;
    return IsoDateTime::fromMicrosecondsSinceEpoch(kFirst + seconds * 1'000'000);
}
} // namespace

// Index 7 of conversation "abc" gives "abc_x7". The index counts from 1, as in the loop that adds
// the messages.
QString FakeMixedConversation::messageId(const QString &conversationInfoId, int index)
{
    return u"%1_x%2"_s.arg(conversationInfoId).arg(index);
}

// The order matters: message i takes entry (i - 1) % 15, so 1 is text, 15 is recalled and 16 is
// text again. Inserting or moving an entry changes the kind of existing indexes. These are not all
// content types: mention and reply become "text" content, recalled becomes "system".
QStringList FakeMixedConversation::kinds()
{
    return {u"text"_s,    u"image"_s,      u"reply"_s,  u"video"_s,      u"file"_s,
            u"mention"_s, u"audio"_s,      u"music"_s,  u"location"_s,   u"user"_s,
            u"note"_s,    u"chatRecord"_s, u"system"_s, u"callHangup"_s, u"recalled"_s};
}

void FakeMixedConversation::add(FakeChatModel &model, FakeFileRoutes &files, const QString &conversationInfoId,
                                const QStringList &memberUserIds, int count)
{
    // The conversation and its members' records, without messages.
    model.addGeneratedConversation(conversationInfoId, memberUserIds, 0);
    // References into the process-wide lists, so nothing is drawn again for a second conversation.
    const auto &[pictures, thumbnails] = mixedPictures();
    // Filler shared by videos, files, audio and music; it only has to be served and match the
    // stated size, as it can't be decoded as media.
    const QByteArray fileBytes(2048, 'b');
    const QStringList kindCycle = kinds();
    // The conversation id in the path keeps the file keys of two conversations apart, since both
    // number their files from 1.
    const QString folder = u"mixed/"_s + conversationInfoId + u'/';
    QJsonObject previous;
    for (int i = 1; i <= count; ++i) {
        // With two members, messages 1 to 3 come from the first, 4 to 6 from the second and 7 to 9
        // from the first again. The empty check avoids a modulo by zero; the sender is then an
        // empty string.
        const QString sender =
            memberUserIds.isEmpty() ? QString() : memberUserIds.at(((i - 1) / kMixedRunLength) % memberUserIds.size());
        const QString kind = kindCycle.at((i - 1) % kindCycle.size());
        const int variant = i % kMixedPictureVariants;
        QJsonObject message{{u"objectId"_s, messageId(conversationInfoId, i)},
                            {u"conversationId"_s, conversationInfoId},
                            {u"userId"_s, sender},
                            {u"createdAt"_s, mixedMessageTime(i).toString()}};
        QJsonObject content;
        if (kind == "text"_L1) {
            content = {{u"type"_s, u"text"_s}, {u"text"_s, u"第 %1 条消息：今天的进度同步一下。"_s.arg(i)}};
        } else if (kind == "mention"_L1) {
            content = {{u"type"_s, u"text"_s},
                       {u"text"_s, u"@所有人 第 %1 条：下午三点开会，请准时参加。"_s.arg(i)},
                       {u"atUserIds"_s, QJsonArray{u"all"_s}}};
            // The mention is written both in the content and on the message itself.
            message.insert(u"atUserIds"_s, QJsonArray{u"all"_s});
        } else if (kind == "reply"_L1 && !previous.isEmpty()) {
            // The quote copies four fields of the message just before. In the present order that
            // is an image: message 3 quotes message 2.
            content = {{u"type"_s, u"text"_s},
                       {u"text"_s, u"收到，第 %1 条回复。"_s.arg(i)},
                       {u"quote"_s, QJsonObject{{u"objectId"_s, previous.value(u"objectId"_s)},
                                                {u"userId"_s, previous.value(u"userId"_s)},
                                                {u"content"_s, previous.value(u"content"_s)},
                                                {u"createdAt"_s, previous.value(u"createdAt"_s)}}}};
            message.insert(u"replyToMessageId"_s, previous.value(u"objectId"_s));
        } else if (kind == "image"_L1) {
            const QString key = folder + u"img%1.png"_s.arg(i);
            const QString thumbnail = folder + u"img%1_thumb.png"_s.arg(i);
            files.addFile(key, pictures.at(variant));
            files.addFile(thumbnail, thumbnails.at(variant));
            content = {{u"type"_s, u"image"_s},
                       {u"url"_s, key},
                       {u"thumbnail"_s, thumbnail},
                       {u"width"_s, kMixedPictureWidth},
                       {u"height"_s, kMixedPictureHeight},
                       {u"fileSize"_s, pictures.at(variant).size()}};
        } else if (kind == "video"_L1) {
            const QString key = folder + u"video%1.mp4"_s.arg(i);
            const QString thumbnail = folder + u"video%1_thumb.png"_s.arg(i);
            files.addFile(key, fileBytes);
            files.addFile(thumbnail, thumbnails.at(variant));
            content = {{u"type"_s, u"video"_s},
                       {u"url"_s, key},
                       {u"thumbnail"_s, thumbnail},
                       {u"duration"_s, 12 + i % 50},
                       {u"fileSize"_s, fileBytes.size()}};
        } else if (kind == "file"_L1) {
            const QString key = folder + u"report%1.pdf"_s.arg(i);
            files.addFile(key, fileBytes);
            content = {{u"type"_s, u"file"_s},
                       {u"url"_s, key},
                       {u"fileName"_s, u"周报-%1.pdf"_s.arg(i)},
                       {u"fileSize"_s, fileBytes.size()}};
        } else if (kind == "audio"_L1) {
            const QString key = folder + u"voice%1.m4a"_s.arg(i);
            files.addFile(key, fileBytes);
            content = {{u"type"_s, u"audio"_s}, {u"url"_s, key}, {u"duration"_s, 3 + i % 40}};
        } else if (kind == "music"_L1) {
            const QString key = folder + u"song%1.mp3"_s.arg(i);
            files.addFile(key, fileBytes);
            content = {{u"type"_s, u"music"_s},
                       {u"url"_s, key},
                       {u"fileName"_s, u"晨曲 %1.mp3"_s.arg(i)},
                       {u"duration"_s, 180 + i % 60},
                       {u"fileSize"_s, fileBytes.size()}};
        } else if (kind == "location"_L1) {
            content = {{u"type"_s, u"location"_s},
                       {u"name"_s, u"会议中心"_s},
                       {u"address"_s, u"北京市朝阳区建国路 %1 号"_s.arg(i % 200)},
                       {u"latitude"_s, 39.9087},
                       {u"longitude"_s, 116.3975}};
        } else if (kind == "user"_L1) {
            // value() rather than at(): with fewer than two members the card gets an empty id
            // instead of an out-of-range access.
            content = {{u"type"_s, u"user"_s},
                       {u"user"_s, QJsonObject{{u"objectId"_s, memberUserIds.value(1)}, {u"nickname"_s, u"名片"_s}}}};
        } else if (kind == "note"_L1) {
            content = {{u"type"_s, u"note"_s},
                       {u"noteId"_s, u"note-%1"_s.arg(i)},
                       {u"title"_s, u"会议纪要 %1"_s.arg(i)},
                       {u"summary"_s, u"要点：排期、分工、风险。"_s}};
        } else if (kind == "chatRecord"_L1) {
            // Both inner entries carry the time of the preceding index, so the record is older
            // than the message holding it.
            content = {
                {u"type"_s, u"chatRecord"_s},
                {u"title"_s, u"群聊的聊天记录"_s},
                {u"count"_s, 2},
                {u"messages"_s,
                 QJsonArray{
                     QJsonObject{{u"userId"_s, memberUserIds.value(0)},
                                 {u"nickname"_s, u"成员甲"_s},
                                 {u"createdAt"_s, mixedMessageTime(i - 1).toString()},
                                 {u"content"_s, QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"早"_s}}}},
                     QJsonObject{{u"userId"_s, memberUserIds.value(1)},
                                 {u"nickname"_s, u"成员乙"_s},
                                 {u"createdAt"_s, mixedMessageTime(i - 1).toString()},
                                 {u"content"_s, QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"早上好"_s}}}}}}};
        } else if (kind == "system"_L1) {
            content = {{u"type"_s, u"system"_s}, {u"text"_s, u"群公告已更新"_s}};
        } else if (kind == "callHangup"_L1) {
            // The cycle length is odd, so the call type alternates between rounds: message 14 is a
            // video call, message 29 a voice call.
            content = {
                {u"type"_s, u"callHangup"_s}, {u"callType"_s, i % 2 ? u"voice"_s : u"video"_s}, {u"duration"_s, 65}};
        } else { // recalled (and a reply with nothing before it)
            // A kind added to kinds() without a branch of its own also ends up here, as a recalled
            // message.
            content = {{u"type"_s, u"system"_s}, {u"text"_s, u"撤回了一条消息"_s}};
            message.insert(u"isRevoked"_s, true);
            message.insert(u"originalContent"_s, u"说错了"_s);
        }
        message.insert(u"content"_s, content);
        model.addMessage(message);
        // Kept whole, content included, for a reply in the next round of the loop.
        previous = message;
    }
}
