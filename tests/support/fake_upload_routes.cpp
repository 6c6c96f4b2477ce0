/*
 * Answers the two steps of an upload: a JSON request that trades a digest for a known file or a
 * ticket, then a multipart form that redeems the ticket. The ticket table links them: the first
 * step files a key under a random token, and the second wants both back before it hands the bytes
 * to the file routes. The stored file is recorded by its MD5, which is how a later request with
 * the same digest is answered without a new ticket. A fault set for a path replaces its answer.
 */
#include "fake_upload_routes.h"

#include "core/utils/clock.h"
#include "fake_brevant_server.h"
#include "fake_cloud_drive_routes.h"
#include "fake_file_routes.h"
#include "fake_multipart.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {
FakeResponse uploadEnvelope(int code, const QString &message, const QJsonValue &data = QJsonValue::Undefined)
{
    // Undefined leaves "data" out of the reply, while a JSON null would still be written.
    QJsonObject reply{{u"code"_s, code}};
    if (!message.isEmpty()) reply.insert(u"message"_s, message);
    if (!data.isUndefined()) reply.insert(u"data"_s, data);
    return FakeResponse::json(reply);
}

FakeResponse faultReply(const FakeUploadRoutes::Fault &fault)
{
    FakeResponse response = uploadEnvelope(fault.code, fault.message);
    response.delay = fault.delay;
    return response;
}

QString randomId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
} // namespace

std::optional<QString> FakeUploadRoutes::Upload::field(const QString &name) const
{
    // The first match wins when a form repeats a name; nullopt tells a missing field from an empty
    // one.
    for (const auto &[key, value] : fields)
        if (key == name) return value;
    return std::nullopt;
}

FakeUploadRoutes::FakeUploadRoutes(FakeBrevantServer &server, FakeFileRoutes &files)
    : QObject(&server)
    , m_server(server)
    , m_files(files)
{
    // upload() reads its form from request.bodyFile, so the bodies of this path have to be
    // spooled.
    server.spoolBodiesOf(u"file/upload"_s);
    server.on(u"POST"_s, u"file/requestFileUrl"_s,
              [this](const FakeRequest &request) { return requestFileUrl(request); });
    server.on(u"POST"_s, u"file/upload"_s, [this](const FakeRequest &request) { return upload(request); });
}

FakeUploadRoutes::~FakeUploadRoutes() = default;

void FakeUploadRoutes::setUploadPace(std::optional<FakeBodyPace> pace)
{
    m_server.paceBodiesOf(u"file/upload"_s, pace);
}

std::optional<QJsonObject> FakeUploadRoutes::storedFile(const QString &md5) const
{
    const auto found = m_stored.constFind(md5);
    if (found == m_stored.cend()) return std::nullopt;
    return *found;
}

bool FakeUploadRoutes::authenticated(const FakeRequest &request) const
{
    const QString token = request.header("token");
    return !token.isEmpty() && m_server.session(token).has_value();
}

QString FakeUploadRoutes::uploaderId(const FakeRequest &request) const
{
    // Dereferences the session unchecked: call it only after authenticated() has accepted the same
    // request.
    return m_server.session(request.header("token"))->userId;
}

QString FakeUploadRoutes::ticketKey(const QJsonObject &body) const
{
    // The extension: the type text when it is one ("png"), else the name's.
    QString extension = body.value(u"mimeType"_s).toString().toLower();
    // A full type such as "image/png" has a slash and is passed over. With the name "Cat.PNG" and
    // fileType "image", the suffix gives "png" and the key is "image/2024/05/<uuid>.png" in May
    // 2024.
    if (extension.isEmpty() || extension.contains(u'/'))
        extension = QFileInfo(body.value(u"fileName"_s).toString()).suffix().toLower();
    if (extension.isEmpty()) extension = u"bin"_s;
    QString kind = body.value(u"fileType"_s).toString();
    if (kind.isEmpty()) kind = u"file"_s;
    return u"%1/%2/%3.%4"_s.arg(kind, now().toString(u"yyyy/MM"_s), randomId(), extension);
}

FakeResponse FakeUploadRoutes::requestFileUrl(const FakeRequest &request)
{
    // The fault goes ahead of the token check, so it is answered to a signed-out client too.
    if (m_ticketFault) return faultReply(*m_ticketFault);
    if (!authenticated(request)) return uploadEnvelope(401, u"登录已过期"_s);
    const QJsonObject body = request.json().toObject();
    if (std::optional<QJsonObject> stored = storedFile(body.value(u"fileHash"_s).toString())) {
        // Here the flag is a JSON boolean, whereas the upload form carries it as the text "true".
        if (m_drive && body.value(u"isCloudDrive"_s).toBool()) {
            const QString name = body.value(u"fileName"_s).toString();
            const QJsonValue thumbnail = stored->value(u"thumbnail"_s);
            // From here on the reply describes the new drive entry, not the stored record;
            // m_stored itself is unchanged, as storedFile() returned a copy.
            stored = m_drive->addUploadedFile(
                uploaderId(request), name.isEmpty() ? stored->value(u"fileName"_s).toString() : name,
                stored->value(u"url"_s).toString(), stored->value(u"fileSize"_s).toInteger(),
                stored->value(u"fileHash"_s).toString(), body.value(u"parentId"_s).toString(),
                thumbnail.isString() ? std::optional(thumbnail.toString()) : std::nullopt);
        }
        QJsonObject known{{u"objectId"_s, stored->value(u"objectId"_s)},
                          {u"url"_s, stored->value(u"url"_s)},
                          {u"fileData"_s, *stored}};
        if (stored->contains(u"thumbnail"_s)) known.insert(u"thumbnail"_s, stored->value(u"thumbnail"_s));
        return uploadEnvelope(200, u"ok"_s, known);
    }
    const QString token = randomId();
    const QString key = ticketKey(body);
    m_tickets.insert(token, Ticket{.key = key});
    return uploadEnvelope(200, u"ok"_s,
                          QJsonObject{{u"formData"_s, QJsonObject{{u"token"_s, token}, {u"key"_s, key}}}});
}

FakeResponse FakeUploadRoutes::upload(const FakeRequest &request)
{
    Upload upload;
    upload.markedEncrypted = request.encrypted;
    // Records the upload as filled in so far, because it is captured by reference, and builds the
    // matching reply.
    const auto refuse = [this, &upload](int code, const QString &message) {
        upload.refusal = message;
        m_uploads.append(upload);
        return uploadEnvelope(code, message);
    };

    // The form is read first, so that a refused upload is still recorded.
    const QByteArray boundary = FakeMultipart::boundaryOf(request.header("Content-Type"));
    QString error;
    std::optional<QList<FakeMultipartPart>> parts;
    if (request.bodyFile) parts = FakeMultipart::read(*request.bodyFile, boundary, &error);
    // A request without a spooled body ends here as well, since parts was never set.
    if (!parts) return refuse(400, u"表单无效: "_s + error);
    const FakeMultipartPart *filePart = nullptr;
    for (const FakeMultipartPart &part : *parts) {
        upload.partNames.append(part.name);
        // Only the first file part named "file" counts; further file parts leave just their names.
        // The pointer leads into parts, which must stay unchanged until the end of the method.
        if (part.isFile && part.name == u"file"_s && !filePart) {
            filePart = &part;
        } else if (!part.isFile) {
            upload.fields.append({part.name, QString::fromUtf8(part.value)});
        }
    }
    if (filePart) {
        upload.fileName = filePart->fileName;
        upload.fileContentType = filePart->contentType;
        upload.fileSize = filePart->size;
        upload.fileMd5 = filePart->md5;
    }

    // Checked after the form is read, so the record shows what was sent. The ticket is not used
    // up, and a retry with it can succeed once the fault is cleared.
    if (m_uploadFault) {
        m_uploads.append(upload);
        return faultReply(*m_uploadFault);
    }
    if (!authenticated(request)) return refuse(401, u"登录已过期"_s);
    if (!filePart) return refuse(400, u"没有文件"_s);
    const QString token = upload.field(u"token"_s).value_or(QString());
    const auto ticket = m_tickets.find(token);
    // A form without "key" is refused too: an empty optional never equals the ticket's key.
    if (ticket == m_tickets.end() || ticket->used || upload.field(u"key"_s) != ticket->key)
        return refuse(400, u"上传凭证无效"_s);
    const QString hash = upload.field(u"fileHash"_s).value_or(QString());
    // The digest in the form is optional; when given, it must equal the one computed from the
    // received part.
    if (!hash.isEmpty() && hash != filePart->md5) return refuse(400, u"文件校验失败"_s);
    // Marked only after every check has passed, so a refused upload leaves its ticket valid for
    // another try.
    ticket->used = true;

    // Served straight from the spooled body: the file is never copied into memory.
    m_files.addFileSlice(ticket->key, request.bodyFile, filePart->offset, filePart->size);
    upload.storedKey = ticket->key;
    m_uploads.append(upload);

    QJsonObject record{{u"objectId"_s, u"file-"_s + randomId()},
                       {u"url"_s, ticket->key},
                       {u"fileName"_s, filePart->fileName},
                       {u"fileSize"_s, filePart->size},
                       {u"fileHash"_s, filePart->md5},
                       {u"fileType"_s, upload.field(u"fileType"_s).value_or(QString())},
                       {u"duration"_s, upload.field(u"duration"_s).value_or(u"0"_s).toInt()},
                       {u"isCloudDrive"_s, upload.field(u"isCloudDrive"_s) == u"true"_s}};
    if (const auto thumbnail = upload.field(u"thumbnail"_s)) record.insert(u"thumbnail"_s, *thumbnail);
    if (const auto folder = upload.field(u"folderId"_s)) record.insert(u"folderId"_s, *folder);
    // Stored before the drive entry replaces record, so the digest keeps leading to the plain file
    // record. The same content uploaded again replaces the earlier one.
    m_stored.insert(filePart->md5, record);
    // An upload into the drive is answered with its drive entry.
    if (m_drive && upload.field(u"isCloudDrive"_s) == u"true"_s)
        record = m_drive->addUploadedFile(uploaderId(request), filePart->fileName, ticket->key, filePart->size,
                                          filePart->md5, upload.field(u"folderId"_s).value_or(QString()),
                                          upload.field(u"thumbnail"_s));

    FakeResponse response = uploadEnvelope(200, u"ok"_s, record);
    // Only a successful upload is held back; refusals go out without this delay, and faults carry
    // their own.
    response.delay = m_uploadDelay;
    return response;
}
