#pragma once

#include "fake_request.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <utility>

class FakeBrevantServer;
class FakeCloudDriveRoutes;
class FakeFileRoutes;
struct FakeResponse;

// The fake server's upload paths. "file/requestFileUrl" answers with the file
// it holds already when the MD5 digest is known, and otherwise hands out a
// ticket: a one-time token and the key (a path such as
// "image/2024/05/<uuid>.png") the file will be stored under. "file/upload"
// takes the multipart form with that ticket, checks the ticket and the digest,
// and stores the file part where FakeFileRoutes serves it. Upload bodies are
// spooled to disk and read piece by piece, so a large file never sits in memory.
//
// Both need a session token the server knows; without one they answer the
// envelope {code 401}.
//
// With a cloud drive set, an upload whose "isCloudDrive" is "true" becomes a
// new entry of the uploader's drive under its "folderId" (the root without
// one), and "file/upload" answers that entry. A known digest asked for with
// "isCloudDrive" true makes a new entry over the stored bytes under the
// request's "parentId", answered as the ticket's "fileData".
class FakeUploadRoutes : public QObject
{
    Q_OBJECT
public:
    // What one request to "file/upload" sent, and what became of it.
    struct Upload
    {
        QStringList partNames;                     // every part in the order sent, the file's included
        QList<std::pair<QString, QString>> fields; // the text parts in the order sent
        QString fileName;
        QString fileContentType;
        qint64 fileSize = 0;
        QString fileMd5;
        bool markedEncrypted = false; // "X-Encrypted: true"
        QString storedKey;            // empty when refused
        QString refusal;              // the reply's message when refused

        std::optional<QString> field(const QString &name) const;
    };
    // An answer that replaces a path's own: the envelope {code, message}, the
    // message left out when empty, after `delay`.
    struct Fault
    {
        int code = 500;
        QString message;
        std::chrono::milliseconds delay{0};
    };

    FakeUploadRoutes(FakeBrevantServer &server, FakeFileRoutes &files);
    ~FakeUploadRoutes() override;

    // Uploads into the drive go to `drive` from now on; none: no drive.
    void setCloudDrive(FakeCloudDriveRoutes *drive) { m_drive = drive; }

    void setTicketFault(std::optional<Fault> fault) { m_ticketFault = std::move(fault); }
    void setUploadFault(std::optional<Fault> fault) { m_uploadFault = std::move(fault); }
    // Holds back the usual answer of "file/upload" this long.
    void setUploadDelay(std::chrono::milliseconds delay) { m_uploadDelay = delay; }

    // Reads the bodies of "file/upload" at this pace, so that the client's
    // send progress rises in several steps; none: as fast as they come.
    void setUploadPace(std::optional<FakeBodyPace> pace);

    const QList<Upload> &uploads() const { return m_uploads; }
    // The record of the file stored with this digest.
    std::optional<QJsonObject> storedFile(const QString &md5) const;

private:
    struct Ticket
    {
        QString key;
        bool used = false;
    };

    FakeResponse requestFileUrl(const FakeRequest &request);
    FakeResponse upload(const FakeRequest &request);
    bool authenticated(const FakeRequest &request) const;
    QString uploaderId(const FakeRequest &request) const;
    QString ticketKey(const QJsonObject &body) const;

    FakeBrevantServer &m_server;
    FakeFileRoutes &m_files;
    FakeCloudDriveRoutes *m_drive = nullptr;
    QHash<QString, Ticket> m_tickets;     // by token
    QHash<QString, QJsonObject> m_stored; // file records by MD5
    QList<Upload> m_uploads;
    std::optional<Fault> m_ticketFault;
    std::optional<Fault> m_uploadFault;
    std::chrono::milliseconds m_uploadDelay{0};
};
