#pragma once

#include "fake_cloud_drive_routes.h"
#include "fake_file_routes.h"
#include "fake_upload_routes.h"

#include <QString>

class FakeBrevantServer;

// The demo account's cloud drive on the demo server, over the demo's file
// routes, with the upload paths: uploads of the client are stored, into the
// drive when they are meant for it, and served back like every file of the
// demo.
//
// The drive holds "项目资料" with a sub-folder, "照片" with a dozen pictures
// and their thumbnails, "安装包" with a 200 MiB installer (made up as it is
// read, never held or written), loose documents, an archive, music, a video,
// starred and shared entries, and "归档记录", a folder of 300 entries.
// Its transfer records hold uploads and downloads of every status and the
// shares of the shared entries. Two folders are shared: "产品设计组" with
// members of every role and one of a role the client does not know, and
// "市场资料" with the demo user alone. The recycle bin holds entries deleted
// minutes, hours and days ago.
class DemoDrive
{
public:
    static constexpr qint64 kInstallerBytes = 200LL * 1024 * 1024;
    static constexpr int kArchiveEntries = 300;
    static constexpr int kPhotoCount = 12;

    DemoDrive(FakeBrevantServer &server, FakeFileRoutes &files, const QString &userId);

private:
    void addProjects();
    void addPhotos();
    void addLooseFiles();
    void addTransfers();
    void addSharedFolders();
    void addRecycleBin();

    // `days` days and `minutes` minutes ago, as the server writes times.
    QJsonObject madeAgo(int days, int minutes = 0) const;

    FakeFileRoutes &m_files;
    FakeUploadRoutes m_uploads;
    FakeCloudDriveRoutes m_drive;
    QString m_userId;
    QString m_sharedReportId;
};
