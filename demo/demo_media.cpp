/*
 * Draws gradient pictures in memory, encodes them as JPEG, makes a short WebM clip, and posts them
 * with cards, call notices and recalled texts as messages of a conversation. The encoded bytes
 * live in one function-local static, so a second conversation reuses them. For each conversation
 * the files are registered with the file routes while the message list is being built; only then
 * is the list stored in the chat model, oldest first, with two recalled messages after it. One
 * counter of minutes, shared by both storing loops, gives the messages their falling ages.
 */
#include "demo_media.h"

#include "fake_chat_model.h"
#include "fake_file_routes.h"
#include "video_files.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {
// A diagonal gradient between two colours with a white frame, so that crops show.
QImage demoPicture(QSize size, QColor from, QColor to)
{
    // A new QImage holds uninitialised pixels. The gradient fill below covers the whole rectangle,
    // so none of them stay in the picture.
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(picture.rect(), gradient);
    // A fortieth of the shorter side, but at least 4: 4000 × 1000 gives 25, 3840 × 2160 gives 54,
    // and 320 × 180 gives 4.
    const int frame = std::max(4, std::min(size.width(), size.height()) / 40);
    painter.setPen(QPen(Qt::white, frame));
    // The pen is centred on the line it draws. Moving the rectangle in by half the frame keeps the
    // outer half of the stroke from being cut off at the picture's edge.
    painter.drawRect(picture.rect().adjusted(frame / 2, frame / 2, -frame / 2, -frame / 2));
    return picture;
}

QByteArray demoJpeg(const QImage &picture)
{
    // The buffer writes through a pointer to this array, so the array is declared first and
    // outlives it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 80);
    return bytes;
}

// A picture's JPEG, its thumbnail's (at most 200 on its longer side) and its size.
struct DemoPicture
{
    QByteArray full;
    QByteArray thumbnail;
    // Pixels of the full picture, not of the thumbnail; servePicture() reports them as the
    // message's width and height.
    QSize size;
};

// The thumbnail is fitted into a 200 × 200 box without changing its shape: 4000 × 1000 becomes 200
// × 50, and 1000 × 4000 becomes 50 × 200.
DemoPicture encodePicture(const QImage &picture)
{
    return {demoJpeg(picture), demoJpeg(picture.scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation)),
            picture.size()};
}

// The files of the media messages. Every conversation, and every demo server
// a process starts, serves the same ones: they are made once a process.
struct DemoMediaFiles
{
    DemoPicture wide;
    DemoPicture tall;
    DemoPicture photo;
    // A two-second test-pattern video and its first frame's picture; empty when GStreamer cannot make it.
    QByteArray clip;
    // Drawn with demoPicture() whether or not the clip could be made, so only `clip` tells if
    // there is a video to serve.
    QByteArray clipThumbnail;
};

// The video is written to a file, since writeWebm() takes a path, and its bytes are read back. A
// failure to make the folder, write the video or open it gives an empty array, which serveVideo()
// takes as "no video".
QByteArray makeClip()
{
    // Removes the folder and the clip in it on return; by then the bytes have been read into
    // memory.
    QTemporaryDir folder;
    const QString path = folder.filePath(u"clip.webm"_s);
    if (!folder.isValid() || !VideoFiles::writeWebm(path, QSize(320, 180), true, 60)) return {};
    QFile clip(path);
    if (!clip.open(QIODevice::ReadOnly)) return {};
    return clip.readAll();
}

// The first call draws and encodes everything, later calls return the same object. The reference
// stays valid until the process ends, so callers may keep it.
const DemoMediaFiles &demoMediaFiles()
{
    static const DemoMediaFiles files{
        .wide = encodePicture(demoPicture({4000, 1000}, QColor(0xFF, 0x98, 0x00), QColor(0x8E, 0x24, 0xAA))),
        .tall = encodePicture(demoPicture({1000, 4000}, QColor(0x00, 0x96, 0x88), QColor(0x3F, 0x51, 0xB5))),
        .photo = encodePicture(demoPicture({3840, 2160}, QColor(0x40, 0x9E, 0xFF), QColor(0x67, 0xC2, 0x3A))),
        .clip = makeClip(),
        .clipThumbnail = demoJpeg(demoPicture({320, 180}, QColor(0x40, 0x9E, 0xFF), Qt::black)),
    };
    return files;
}

// Serves `picture` and its thumbnail under `name`; the image content of both.
QJsonObject servePicture(FakeFileRoutes &files, const QString &name, const DemoPicture &picture)
{
    // Callers put the conversation id into `name`, which keeps the paths of two conversations
    // apart: `g-demo-project_wide` is served as demo/g-demo-project_wide.jpg. The message carries
    // the same path that the file is registered under.
    const QString url = u"demo/"_s + name + u".jpg"_s;
    const QString thumbnail = u"demo/"_s + name + u"_thumb.jpg"_s;
    files.addFile(url, picture.full);
    files.addFile(thumbnail, picture.thumbnail);
    return QJsonObject{{u"type"_s, u"image"_s},
                       {u"url"_s, url},
                       {u"thumbnail"_s, thumbnail},
                       {u"width"_s, picture.size.width()},
                       {u"height"_s, picture.size.height()},
                       {u"fileSize"_s, picture.full.size()}};
}

// The video and its thumbnail; empty when there is no video.
QJsonObject serveVideo(FakeFileRoutes &files)
{
    const DemoMediaFiles &media = demoMediaFiles();
    if (media.clip.isEmpty()) return {};
    // These paths hold no conversation id: each conversation registers the same bytes under the
    // same two names.
    files.addFile(u"demo/clip.webm"_s, media.clip);
    files.addFile(u"demo/clip_thumb.jpg"_s, media.clipThumbnail);
    // The duration is written by hand, not measured, so it has to change together with the clip
    // that makeClip() writes.
    return QJsonObject{
        {u"type"_s, u"video"_s}, {u"url"_s, u"demo/clip.webm"_s},    {u"thumbnail"_s, u"demo/clip_thumb.jpg"_s},
        {u"duration"_s, 2},      {u"fileSize"_s, media.clip.size()}, {u"fileName"_s, u"clip.webm"_s}};
}

// Builds one message content with a whole chat nested in it. Senders alternate, starting with
// `selfId`, and each line is a minute younger than the one before: the first of the ten is 600
// minutes old, the last 591.
QJsonObject demoChatRecord(const QString &selfId, const QString &peerId, const std::function<QString(int)> &timeOf)
{
    static const QStringList lines{u"早上好，今天的评审几点开始？"_s,
                                   u"十点，在三楼会议室。"_s,
                                   u"需要我带什么材料吗？"_s,
                                   u"带上季度报告就行。"_s,
                                   u"好的。"_s,
                                   u"设计稿也准备一下。"_s,
                                   u"已经放到网盘了。"_s,
                                   u"收到，谢谢！"_s,
                                   u"会后把纪要发给大家。"_s,
                                   u"没问题。"_s};
    QJsonArray messages;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const bool fromPeer = i % 2 == 1;
        messages.append(QJsonObject{{u"userId"_s, fromPeer ? peerId : selfId},
                                    {u"nickname"_s, fromPeer ? u"张伟"_s : u"演示用户"_s},
                                    {u"createdAt"_s, timeOf(600 - int(i))},
                                    {u"content"_s, QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, lines.at(i)}}}});
    }
    return QJsonObject{{u"type"_s, u"chatRecord"_s},
                       {u"title"_s, u"演示用户和张伟的聊天记录"_s},
                       {u"count"_s, messages.size()},
                       {u"messages"_s, messages}};
}
} // namespace

void addDemoMediaMessages(FakeFileRoutes &files, FakeChatModel &model, const QString &conversationId,
                          const QString &selfId, const QString &peerId, const std::function<QString(int)> &timeOf)
{
    struct Sent
    {
        // Picks the sender when the message is stored: `peerId` if true, `selfId` if not.
        bool fromPeer;
        QJsonObject content;
    };
    const DemoMediaFiles &media = demoMediaFiles();
    QList<Sent> sent{
        {true, servePicture(files, conversationId + u"_wide"_s, media.wide)},
        {false, servePicture(files, conversationId + u"_tall"_s, media.tall)},
        {true, servePicture(files, conversationId + u"_photo"_s, media.photo)},
        {true, QJsonObject{{u"type"_s, u"location"_s},
                           {u"lat"_s, 39.9087},
                           {u"lng"_s, 116.3975},
                           {u"name"_s, u"天安门广场"_s},
                           {u"address"_s, u"北京市东城区东长安街"_s}}},
        {false, QJsonObject{{u"type"_s, u"location"_s},
                            {u"lat"_s, 31.2304},
                            {u"lng"_s, 121.4737},
                            {u"name"_s, u""_s},
                            {u"address"_s, u"  上海市黄浦区人民大道200号  "_s}}},
        {true, QJsonObject{{u"type"_s, u"user"_s},
                           {u"user"_s, QJsonObject{{u"objectId"_s, u"u-wangfang"_s}, {u"nickname"_s, u"王芳"_s}}}}},
        {false, QJsonObject{{u"type"_s, u"note"_s},
                            {u"noteId"_s, u"note-demo-1"_s},
                            {u"title"_s, u"评审会纪要"_s},
                            {u"preview"_s, u"一、季度目标回顾；二、设计稿评审意见；三、下周的分工与时间点。"_s},
                            {u"mediaCount"_s, 3}}},
        {true, demoChatRecord(selfId, peerId, timeOf)},
        // A call that was talked through, and a kind this client does not know.
        {false, QJsonObject{{u"type"_s, u"callHangup"_s}, {u"callType"_s, u"video"_s}, {u"duration"_s, 125}}},
        // Calls that did not happen, told from each side.
        {true, QJsonObject{{u"type"_s, u"callInvite"_s}, {u"callType"_s, u"voice"_s}}},
        {false, QJsonObject{{u"type"_s, u"callNoAnswer"_s}, {u"callType"_s, u"voice"_s}}},
        {false, QJsonObject{{u"type"_s, u"callReject"_s}, {u"callType"_s, u"video"_s}}},
        {true, QJsonObject{{u"type"_s, u"sticker"_s}, {u"stickerId"_s, u"s-1"_s}}},
    };
    if (const QJsonObject video = serveVideo(files); !video.isEmpty()) {
        // Directly after the three pictures, one copy from each side. Later messages move down by
        // two, and so do their numbered ids: the first location is media-4 without a video and
        // media-6 with it.
        sent.insert(3, {false, video});
        QJsonObject ownVideo = video;
        sent.insert(4, {true, ownVideo});
    }

    // With the video, 15 messages run from 90 down to 62 minutes ago and the recalled pair follows
    // at 60 and 58. Without it, 13 messages end at 66 and the pair follows at 64 and 62.
    int minutes = 90;
    for (qsizetype i = 0; i < sent.size(); ++i, minutes -= 2) {
        model.addMessage({{u"objectId"_s, u"m-%1-media-%2"_s.arg(conversationId).arg(i + 1)},
                          {u"createdAt"_s, timeOf(minutes)},
                          {u"userId"_s, sent.at(i).fromPeer ? peerId : selfId},
                          {u"conversationId"_s, conversationId},
                          {u"content"_s, sent.at(i).content}});
    }
    // A recalled message of each side: the own one keeps its text for "重新编辑".
    for (const bool fromPeer : {true, false}) {
        const QString id = u"m-%1-recalled-%2"_s.arg(conversationId, fromPeer ? u"peer"_s : u"own"_s);
        const QString sender = fromPeer ? peerId : selfId;
        model.addMessage({{u"objectId"_s, id},
                          {u"createdAt"_s, timeOf(minutes)},
                          {u"userId"_s, sender},
                          {u"conversationId"_s, conversationId},
                          {u"content"_s, QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"这条消息发错了"_s}}}});
        // The recall names a stored message by its id, so it comes after addMessage(), and it is
        // made in the name of the message's own sender.
        model.revoke(sender, conversationId, id);
        minutes -= 2;
    }
}
