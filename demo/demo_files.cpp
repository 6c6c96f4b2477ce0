/*
 * Builds small WAV, PDF and zip files in memory, registers them with the file routes and adds chat
 * messages that point to them. The builders write the formats byte by byte, so header sizes and
 * offsets are computed from the actual content and need no outside library or asset.
 * addDemoFileMessages first makes the files, then registers each under a path, then describes them
 * in message contents that repeat those paths and take file sizes from the same byte arrays.
 */
#include "demo_files.h"

#include "fake_chat_model.h"
#include "fake_file_routes.h"

#include <QJsonObject>
#include <QList>
#include <QtEndian>

#include <array>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {
// Sets the number of samples, the time of each sample and the rate in the WAV header; sharing one
// value keeps pitch and length right on playback.
constexpr int kDemoSampleRate = 16000;

// Writes the low byte first on any machine, as WAV and zip require: 0x5A21 becomes the bytes 21
// 5A.
void appendLe16(QByteArray &bytes, quint16 value)
{
    const quint16 le = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char *>(&le), 2);
}

void appendLe32(QByteArray &bytes, quint32 value)
{
    const quint32 le = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char *>(&le), 4);
}

// 16-bit mono PCM in a WAV file: each note a frequency (0 for a rest) and a length.
QByteArray demoWav(const QList<std::pair<double, int>> &notes)
{
    QByteArray samples;
    for (const auto &[frequency, milliseconds] : notes) {
        // A 600 ms note gives 16000 * 600 / 1000 = 9600 samples. The product is an int, so one
        // note has to stay below about 134 seconds.
        const int count = kDemoSampleRate * milliseconds / 1000;
        for (int i = 0; i < count; ++i) {
            // Soft ends, so that notes do not click.
            const double envelope = std::min({1.0, i / 400.0, (count - i) / 400.0});
            const double t = double(i) / kDemoSampleRate;
            const double value = frequency > 0 ? 0.3 * envelope * std::sin(2 * std::numbers::pi * frequency * t) : 0;
            // The factor 0.3 keeps values within about 9830 either way, well inside 16 bits. The
            // cast goes through qint16 first because converting a negative double straight to an
            // unsigned type is undefined.
            appendLe16(samples, quint16(qint16(value * 32767)));
        }
    }
    QByteArray wav = "RIFF";
    // The RIFF size leaves out the first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data chunk's header make 36, plus the samples.
    appendLe32(wav, quint32(36 + samples.size()));
    wav += "WAVEfmt ";
    appendLe32(wav, 16);
    appendLe16(wav, 1); // PCM
    appendLe16(wav, 1); // mono
    appendLe32(wav, kDemoSampleRate);
    // Bytes per second: one channel of 2-byte samples at 16000 Hz is 32000. The next two fields
    // are the bytes per frame and the bits per sample.
    appendLe32(wav, kDemoSampleRate * 2);
    appendLe16(wav, 2);
    appendLe16(wav, 16);
    wav += "data";
    appendLe32(wav, quint32(samples.size()));
    return wav + samples;
}

// A one-page PDF that says `line`.
QByteArray demoPdf(const QByteArray &line)
{
    // The text is placed between parentheses unescaped, so `line` must not hold a backslash or an
    // unbalanced parenthesis.
    const QByteArray stream = "BT /F1 24 Tf 72 720 Td (" + line + ") Tj ET";
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, as the cross-reference table needs
        // the byte where each object begins. The first is 9, the length of the "%PDF-1.4" line.
        // Objects are numbered from 1 in list order, and references such as "3 0 R" depend on that
        // order.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Each table entry must be exactly 20 bytes, which is why the offset is padded to ten digits
    // and a space precedes the line break.
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The CRC-32 that zip uses, computed bit by bit without a table. Empty input gives 0.
quint32 demoCrc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // The cast to quint8 stops a byte above 0x7F from being sign-extended into the upper bits
        // of the checksum.
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A zip archive holding `name` with `content`, stored as it is.
QByteArray demoZip(const QByteArray &name, const QByteArray &content)
{
    const quint32 crc = demoCrc32(content);
    // The local and the central header share most fields in the same order, so one lambda writes
    // both and they cannot disagree. The central one adds a version after the signature and five
    // fields before the name.
    const auto header = [&](bool central) {
        QByteArray bytes;
        appendLe32(bytes, central ? 0x02014b50 : 0x04034b50);
        if (central) appendLe16(bytes, 20); // made by
        appendLe16(bytes, 20);              // needed to extract
        appendLe16(bytes, 0);               // flags
        appendLe16(bytes, 0);               // stored
        appendLe16(bytes, 0);               // time
        // The year since 1980 sits above bit 9, the month above bit 5 and the day below: 45 * 512
        // + 1 * 32 + 1 = 0x5A21.
        appendLe16(bytes, 0x5A21);          // date: 2025-01-01
        appendLe32(bytes, crc);
        appendLe32(bytes, quint32(content.size()));
        appendLe32(bytes, quint32(content.size()));
        appendLe16(bytes, quint16(name.size()));
        appendLe16(bytes, 0); // extra
        if (central) {
            appendLe16(bytes, 0); // comment
            appendLe16(bytes, 0); // disk
            appendLe16(bytes, 0); // internal attributes
            appendLe32(bytes, 0); // external attributes
            appendLe32(bytes, 0); // offset of the local header
        }
        return bytes + name;
    };
    QByteArray zip = header(false) + content;
    // The closing record needs this offset. For readme.txt the local header takes 30 + 10 bytes
    // and the content 30, so the central directory starts at byte 70.
    const qsizetype centralAt = zip.size();
    const QByteArray central = header(true);
    zip += central;
    appendLe32(zip, 0x06054b50);
    appendLe16(zip, 0);
    appendLe16(zip, 0);
    // Entries on this disk, then entries in total; both are 1 because the archive holds a single
    // file.
    appendLe16(zip, 1);
    appendLe16(zip, 1);
    appendLe32(zip, quint32(central.size()));
    appendLe32(zip, quint32(centralAt));
    appendLe16(zip, 0);
    return zip;
}

struct DemoFileMessage
{
    bool fromPeer;
    // Passed to timeOf, so a larger number means an older message.
    int minutesAgo;
    QJsonObject content;
};
} // namespace

void addDemoFileMessages(FakeFileRoutes &files, FakeChatModel &model, const QString &conversationId,
                         const QString &selfId, const QString &peerId, const std::function<QString(int)> &timeOf)
{
    const QByteArray report = demoPdf("Quarterly report - Q3");
    const QByteArray plan = demoPdf("Project plan - shared from the drive");
    const QByteArray archive = demoZip("readme.txt", "Design assets for the review.\n");
    const QByteArray peerVoice = demoWav({{440, 600}, {0, 200}, {523.25, 600}, {0, 100}, {392, 500}});
    const QByteArray ownVoice = demoWav({{330, 900}, {0, 200}, {294, 900}});
    const QByteArray tune = demoWav({{523.25, 400},
                                     {587.33, 400},
                                     {659.25, 400},
                                     {523.25, 400},
                                     {659.25, 800},
                                     {0, 200},
                                     {587.33, 400},
                                     {523.25, 400},
                                     {493.88, 400},
                                     {523.25, 1200}});
    // These paths are the keys the message contents below use as their url; a path changed here
    // has to change there too.
    files.addFile(u"demo/quarterly-report.pdf"_s, report);
    files.addFile(u"demo/project-plan.pdf"_s, plan);
    files.addFile(u"demo/design-assets.zip"_s, archive);
    files.addFile(u"demo/voice-peer.wav"_s, peerVoice);
    files.addFile(u"demo/voice-own.wav"_s, ownVoice);
    files.addFile(u"demo/afternoon-tune.wav"_s, tune);

    const auto file = [](const QString &url, const QString &name, qsizetype size, const QString &mimeType) {
        return QJsonObject{{u"type"_s, u"file"_s},
                           {u"url"_s, url},
                           {u"fileName"_s, name},
                           {u"fileSize"_s, size},
                           {u"mimeType"_s, mimeType}};
    };
    // The duration is a fixed 2 seconds, so both voice notes have to add up to 2000 ms: 600 + 200
    // + 600 + 100 + 500 and 900 + 200 + 900.
    const auto voice = [](const QString &url) {
        return QJsonObject{
            {u"type"_s, u"audio"_s}, {u"url"_s, url}, {u"duration"_s, 2}, {u"fileName"_s, u"语音消息.wav"_s}};
    };
    QJsonObject shared = file(u"demo/project-plan.pdf"_s, u"项目计划.pdf"_s, plan.size(), u"application/pdf"_s);
    shared.insert(u"fromCloudDrive"_s, true);
    shared.insert(u"cloudDriveId"_s, u"cd-demo-project-plan"_s);
    // The ten parts of the tune add up to 5000 ms, which the duration of 5 states by hand. The
    // same content is sent once by each side.
    const QJsonObject music{{u"type"_s, u"music"_s},
                            {u"url"_s, u"demo/afternoon-tune.wav"_s},
                            {u"fileName"_s, u"午后小曲.wav"_s},
                            {u"title"_s, u"午后小曲"_s},
                            {u"duration"_s, 5},
                            {u"fileSize"_s, tune.size()}};

    // Listed from oldest to newest, so the messages are added in the order of their times.
    const QList<DemoFileMessage> messages{
        {true, 174, file(u"demo/quarterly-report.pdf"_s, u"季度报告.pdf"_s, report.size(), u"application/pdf"_s)},
        {false, 170, file(u"demo/design-assets.zip"_s, u"设计稿.zip"_s, archive.size(), u"application/zip"_s)},
        {true, 160, voice(u"demo/voice-peer.wav"_s)},
        {false, 158, voice(u"demo/voice-own.wav"_s)},
        {false, 120, music},
        {true, 110, music},
        {true, 100, shared},
    };
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const DemoFileMessage &message = messages.at(i);
        // Ids count from 1 within the conversation, ending in "-file-1" to "-file-7", so inserting
        // a message in the middle renumbers those after it.
        model.addMessage({{u"objectId"_s, u"m-%1-file-%2"_s.arg(conversationId).arg(i + 1)},
                          {u"createdAt"_s, timeOf(message.minutesAgo)},
                          {u"userId"_s, message.fromPeer ? peerId : selfId},
                          {u"conversationId"_s, conversationId},
                          {u"content"_s, message.content}});
    }
}
