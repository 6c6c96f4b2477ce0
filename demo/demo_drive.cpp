/*
 * Fills the demo user's cloud drive as soon as a DemoDrive is built; no later call is needed. The
 * constructor connects the upload routes to the drive and then runs one seeding method per area,
 * each adding its entries through m_drive under m_userId. Times are counted back from now(), so
 * ages are relative to the moment of building. Folders are added before their contents, because
 * the id returned for a folder is what places files inside it. The seeding order matters once:
 * addLooseFiles stores the report's id in m_sharedReportId, and addTransfers reads it.
 */
#include "demo_drive.h"

#include "core/models/iso_date_time.h"
#include "core/utils/clock.h"
#include "demo_avatar.h"

#include <QColor>

using namespace Qt::StringLiterals;

namespace {
// The photos: a glyph on a colour each, like the people's pictures.
struct DemoPhoto
{
    QString name;
    QString glyph;
    QColor color;
};

// The list is built on the first call and kept until the program ends, so the returned reference
// stays valid and addPhotos can call this on each pass of its loop at no cost.
const QList<DemoPhoto> &demoPhotos()
{
    static const QList<DemoPhoto> photos{
        {u"春季团建-01.png"_s, u"春"_s, QColor(0x4C, 0xAF, 0x50)},
        {u"春季团建-02.png"_s, u"团"_s, QColor(0x8B, 0xC3, 0x4A)},
        {u"春季团建-03.png"_s, u"建"_s, QColor(0xCD, 0xDC, 0x39)},
        {u"年会-舞台.png"_s, u"会"_s, QColor(0xE9, 0x1E, 0x63)},
        {u"年会-合影.png"_s, u"影"_s, QColor(0x9C, 0x27, 0xB0)},
        {u"办公室-前台.png"_s, u"台"_s, QColor(0x21, 0x96, 0xF3)},
        {u"办公室-会议室.png"_s, u"室"_s, QColor(0x03, 0xA9, 0xF4)},
        {u"白板-架构图.png"_s, u"图"_s, QColor(0x60, 0x7D, 0x8B)},
        {u"白板-排期.png"_s, u"期"_s, QColor(0x79, 0x55, 0x48)},
        {u"产品截图-登录.png"_s, u"登"_s, QColor(0xFF, 0x98, 0x00)},
        {u"产品截图-会话.png"_s, u"话"_s, QColor(0xFF, 0x57, 0x22)},
        {u"产品截图-网盘.png"_s, u"盘"_s, QColor(0x00, 0x96, 0x88)},
    };
    return photos;
}

// Both sizes go to demoAvatarPng with the same glyph and colour, so a photo and its thumbnail show
// the same picture at different sizes.
constexpr int kDemoPhotoPx = 480;
constexpr int kDemoThumbnailPx = 96;
} // namespace

DemoDrive::DemoDrive(FakeBrevantServer &server, FakeFileRoutes &files, const QString &userId)
    : m_files(files)
    , m_uploads(server, m_files)
    , m_drive(server, m_files)
    , m_userId(userId)
{
    // m_uploads is declared before m_drive and therefore constructed first, so the drive can only
    // be handed over here, once both exist.
    m_uploads.setCloudDrive(&m_drive);
    addProjects();
    addPhotos();
    addLooseFiles();
    // Must follow addLooseFiles: run earlier, the share record would get an empty taskId, as
    // m_sharedReportId would not be set yet.
    addTransfers();
    addSharedFolders();
    addRecycleBin();
}

// Gives the two time fields the same value, so an entry looks untouched since it was made.
// Negative minutes move the time forward: madeAgo(1, -5) lies five minutes after madeAgo(1).
QJsonObject DemoDrive::madeAgo(int days, int minutes) const
{
    const QString time = IsoDateTime::fromDateTime(now().addDays(-days).addSecs(-60 * minutes)).toString();
    return {{u"createdAt"_s, time}, {u"updatedAt"_s, time}};
}

void DemoDrive::addProjects()
{
    // The empty third argument puts the folder at the top level; the returned id then serves as
    // the parent of the sub-folder and the files below.
    const QString projects = m_drive.addFolder(m_userId, u"项目资料"_s, {}, madeAgo(30));
    const QString designs = m_drive.addFolder(m_userId, u"设计稿"_s, projects, madeAgo(28));
    m_drive.addFile(m_userId, u"需求文档 v3.docx"_s, "需求文档：消息、通讯录、网盘三部分。\n", projects, madeAgo(20));
    m_drive.addFile(m_userId, u"排期.xlsx"_s, "模块,负责人,完成日期\n网盘,演示用户,月底\n", projects, madeAgo(12));
    m_drive.addFile(m_userId, u"接口说明.md"_s, "# 接口说明\n\n所有接口均以 /im/v1/ 开头。\n", projects, madeAgo(9));
    m_drive.addFile(m_userId, u"首页-深色.png"_s, demoAvatarPng(u"深"_s, QColor(0x26, 0x32, 0x38), kDemoPhotoPx),
                    designs, madeAgo(27));
    m_drive.addFile(m_userId, u"首页-浅色.png"_s, demoAvatarPng(u"浅"_s, QColor(0xEC, 0xEF, 0xF1), kDemoPhotoPx),
                    designs, madeAgo(27));

    const QString installers = m_drive.addFolder(m_userId, u"安装包"_s, {}, madeAgo(15));
    // A pattern file is given a length instead of content. The finished download in addTransfers
    // repeats this name and kInstallerBytes, so the size shown there agrees with the entry.
    m_drive.addPatternFile(m_userId, u"Brevant-Setup-3.2.0.exe"_s, kInstallerBytes, installers, madeAgo(2));
    m_drive.addFile(m_userId, u"升级说明.txt"_s, "3.2.0：网盘、转发与多选。\n", installers, madeAgo(2));

    const QString archive = m_drive.addFolder(m_userId, u"归档记录"_s, {}, madeAgo(60));
    m_drive.addGeneratedEntries(m_userId, archive, kArchiveEntries);
}

void DemoDrive::addPhotos()
{
    const QString photos = m_drive.addFolder(m_userId, u"照片"_s, {}, madeAgo(40));
    // The index sets the thumbnail's number, the age and the star. Each photo is about a day
    // younger than the one before: i = 0 gives 40 days, i = 4 gives 36 days and 28 minutes, i = 11
    // gives 29 days and 77 minutes. The day count stays above zero for up to 40 photos.
    for (qsizetype i = 0; i < demoPhotos().size(); ++i) {
        const DemoPhoto &photo = demoPhotos().at(i);
        const QString thumbnail = u"cloud/thumbnails/demo-photo-%1.png"_s.arg(i + 1);
        // The thumbnail goes to the file routes only and is no drive entry itself. The entry's
        // thumbnailUrl must repeat this exact path.
        m_files.addFile(thumbnail, demoAvatarPng(photo.glyph, photo.color, kDemoThumbnailPx));
        QJsonObject extra = madeAgo(int(40 - i), int(i * 7));
        extra.insert(u"thumbnailUrl"_s, thumbnail);
        // The star goes by position, to the fifth photo, so reordering demoPhotos moves it to
        // another picture.
        if (i == 4) extra.insert(u"isStarred"_s, true);
        m_drive.addFile(m_userId, photo.name, demoAvatarPng(photo.glyph, photo.color, kDemoPhotoPx), photos, extra);
    }
}

void DemoDrive::addLooseFiles()
{
    QJsonObject report = madeAgo(3);
    report.insert(u"isStarred"_s, true);
    // The link ends in the token set on the next line, and the share record in addTransfers
    // repeats the link; change all three together.
    report.insert(u"sharedUrl"_s, u"http://127.0.0.1/s/demo-report"_s);
    report.insert(u"sharedToken"_s, u"demo-report"_s);
    m_sharedReportId = m_drive.addFile(m_userId, u"季度报告.pdf"_s, "%PDF-1.4\n% 演示用的季度报告\n", {}, report);
    QJsonObject minutes = madeAgo(1, 30);
    minutes.insert(u"sharedUrl"_s, u"http://127.0.0.1/s/demo-minutes"_s);
    minutes.insert(u"sharedToken"_s, u"demo-minutes"_s);
    m_drive.addFile(m_userId, u"会议纪要.docx"_s, "会议纪要：发布安排与分工。\n", {}, minutes);
    QJsonObject readme = madeAgo(0, 45);
    readme.insert(u"isStarred"_s, true);
    m_drive.addFile(m_userId, u"README.txt"_s, "这是演示账号的网盘。\n", {}, readme);
    // The sizes of these three files are repeated in the download records of addTransfers and
    // should be changed in both places.
    m_drive.addPatternFile(m_userId, u"资料归档.zip"_s, 3 * 1024 * 1024, {}, madeAgo(7));
    m_drive.addPatternFile(m_userId, u"晨曲.mp3"_s, 4 * 1024 * 1024, {}, madeAgo(11));
    m_drive.addPatternFile(m_userId, u"产品演示.mp4"_s, 12 * 1024 * 1024, {}, madeAgo(5));
}

void DemoDrive::addTransfers()
{
    // Builds the fields common to the transfer records. What only some records have, such as an
    // error message, a save path or share data, is inserted by the code below before the record is
    // added.
    const auto record = [this](const QString &taskId, const QString &type, const QString &status,
                               const QString &fileName, qint64 size, int progress, int daysAgo) {
        QJsonObject task{{u"taskId"_s, taskId},
                         {u"type"_s, type},
                         {u"status"_s, status},
                         {u"fileName"_s, fileName},
                         {u"fileSize"_s, size},
                         {u"progress"_s, progress},
                         {u"createdAt"_s, madeAgo(daysAgo).value("createdAt"_L1)}};
        // The negative minutes put completion five minutes after creation. A completed record
        // therefore needs daysAgo of at least 1; with 0 it would finish five minutes in the
        // future.
        if (status == "completed"_L1) task.insert(u"completedAt"_s, madeAgo(daysAgo, -5).value("createdAt"_L1));
        return task;
    };
    QJsonObject failed =
        record(u"demo-up-4"_s, u"upload"_s, u"failed"_s, u"项目资料/设计稿/首页-动效.mp4"_s, 48 * 1024 * 1024, 63, 1);
    failed.insert(u"errorMessage"_s, u"上传失败"_s);
    m_drive.addTransferRecord(m_userId, u"upload"_s,
                              record(u"demo-up-1"_s, u"upload"_s, u"pending"_s, u"周报.docx"_s, 18 * 1024, 0, 0));
    m_drive.addTransferRecord(
        m_userId, u"upload"_s,
        record(u"demo-up-2"_s, u"upload"_s, u"inProgress"_s, u"照片/团建合影.png"_s, 6 * 1024 * 1024, 42, 0));
    m_drive.addTransferRecord(
        m_userId, u"upload"_s,
        record(u"demo-up-3"_s, u"upload"_s, u"completed"_s, u"会议纪要.docx"_s, 32 * 1024, 100, 1));
    m_drive.addTransferRecord(m_userId, u"upload"_s, failed);
    m_drive.addTransferRecord(
        m_userId, u"upload"_s,
        record(u"demo-up-5"_s, u"upload"_s, u"cancelled"_s, u"旧版安装包.zip"_s, 120 * 1024 * 1024, 17, 3));

    QJsonObject saved =
        record(u"demo-down-1"_s, u"download"_s, u"completed"_s, u"Brevant-Setup-3.2.0.exe"_s, kInstallerBytes, 100, 2);
    saved.insert(u"savePath"_s, u"Downloads/Brevant-Setup-3.2.0.exe"_s);
    m_drive.addTransferRecord(m_userId, u"download"_s, saved);
    m_drive.addTransferRecord(
        m_userId, u"download"_s,
        record(u"demo-down-2"_s, u"download"_s, u"inProgress"_s, u"产品演示.mp4"_s, 12 * 1024 * 1024, 58, 0));
    QJsonObject broken =
        record(u"demo-down-3"_s, u"download"_s, u"failed"_s, u"资料归档.zip"_s, 3 * 1024 * 1024, 12, 4);
    broken.insert(u"errorMessage"_s, u"网络连接已断开"_s);
    m_drive.addTransferRecord(m_userId, u"download"_s, broken);
    m_drive.addTransferRecord(
        m_userId, u"download"_s,
        record(u"demo-down-4"_s, u"download"_s, u"pending"_s, u"晨曲.mp3"_s, 4 * 1024 * 1024, 0, 0));
    m_drive.addTransferRecord(m_userId, u"download"_s,
                              record(u"demo-down-5"_s, u"download"_s, u"cancelled"_s, u"排期.xlsx"_s, 2048, 0, 6));

    // A share record's taskId is the shared entry's id.
    QJsonObject share = record(m_sharedReportId, u"download"_s, u"completed"_s, u"季度报告.pdf"_s, 64 * 1024, 100, 3);
    share.insert(u"isShared"_s, true);
    share.insert(u"shareUrl"_s, u"http://127.0.0.1/s/demo-report"_s);
    share.insert(u"downloadCount"_s, 7);
    m_drive.addTransferRecord(m_userId, u"share"_s, share);
}

void DemoDrive::addSharedFolders()
{
    const auto member = [this](const QString &id, const QString &name, const QString &permission, int daysAgo) {
        QJsonObject map{
            {u"userId"_s, id}, {u"userName"_s, name}, {u"joinedAt"_s, madeAgo(daysAgo).value("createdAt"_L1)}};
        // An empty permission leaves the key out altogether instead of writing an empty string; 赵敏
        // below is such a member.
        if (!permission.isEmpty()) map.insert(u"permission"_s, permission);
        return map;
    };
    m_drive.addSharedFolder(
        m_userId, u"产品设计组"_s,
        {member(m_userId, u"演示用户"_s, u"admin"_s, 20), member(u"demo-u-li"_s, u"李娜"_s, u"read-write"_s, 18),
         member(u"demo-u-wang"_s, u"王强"_s, u"read"_s, 12), member(u"demo-u-guest"_s, u"Guest"_s, u"guest"_s, 3),
         member(u"demo-u-zhao"_s, u"赵敏"_s, {}, 1)},
        madeAgo(20));
    // The shared folder's drive folder: the entry just made.
    const QString designFolder = m_drive.entries(m_userId).constLast().value("objectId"_L1).toString();
    m_drive.addFile(m_userId, u"交互稿 v2.pdf"_s, "%PDF-1.4\n% 交互稿\n", designFolder, madeAgo(6));
    m_drive.addFile(m_userId, u"配色方案.md"_s, "# 配色\n\n主色 #2196F3。\n", designFolder, madeAgo(4));
    m_drive.addSharedFolder(m_userId, u"市场资料"_s, {member(m_userId, u"演示用户"_s, u"admin"_s, 9)}, madeAgo(9));
}

void DemoDrive::addRecycleBin()
{
    // One reading of the clock serves the whole bin, which keeps the gaps between deletion times
    // exact.
    const QDateTime at = now();
    m_drive.addRecycled(m_userId, u"旧版需求.docx"_s, 46 * 1024, at.addSecs(-4 * 60));
    m_drive.addRecycled(m_userId, u"临时截图.png"_s, 820 * 1024, at.addSecs(-3 * 3600));
    m_drive.addRecycled(m_userId, u"草稿"_s, 0, at.addSecs(-9 * 3600), true);
    m_drive.addRecycled(m_userId, u"录屏.mp4"_s, 1536LL * 1024 * 1024, at.addDays(-2));
    // The LL suffix is needed: 12 GiB is 12,884,901,888 bytes, more than a 32-bit int holds.
    m_drive.addRecycled(m_userId, u"去年备份.zip"_s, 12LL * 1024 * 1024, at.addDays(-16));
}
