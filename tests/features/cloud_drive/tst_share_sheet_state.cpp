/*
 * Runs ShareSheetState against the fake server with no sheet on screen. sheetFor() builds the
 * state from an entry stored in the drive, the test sets its choices, runTask() runs one of its
 * coroutines to the end, and the outcome is read from the state, the recorded request, the
 * clipboard and the snack bar messages. Text for the desktop's share ends in a recorder, while one
 * test uses the real mailto sheet and catches the address it opens. The clipboard and the recorder
 * outlive a single test, so init() clears both.
 */
#include "core/api/ordered_json_object.h"
#include "drive_operations_fixture.h"
#include "features/cloud_drive/cloud_file_presentation.h"
#include "features/cloud_drive/share_sheet_state.h"
#include "platform/mailto_text_share_sheet.h"
#include "run_task.h"
#include "signal_recorder.h"
#include "test_registry.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

// The texts handed to the desktop's share, in order.
class RecordingTextShareSheet : public TextShareSheet
{
public:
    // Awaits nothing; co_return is what makes the body a coroutine, and it ends as soon as the
    // text is stored.
    QCoro::Task<> shareText(QString text) override
    {
        texts.append(text);
        co_return;
    }
    QStringList texts;
};

// Stands in for the mail composer: the "mailto:" addresses opened.
class MailtoRecorder : public QObject
{
    Q_OBJECT
public:
    // Qt calls the handler by its name, so open() has to stay a slot that takes one QUrl. Renaming
    // it would still compile, but the addresses would no longer arrive.
    MailtoRecorder() { QDesktopServices::setUrlHandler(u"mailto"_s, this, "open"); }
    // URL handlers are registered for the whole process, so the scheme is given back when the
    // recorder goes.
    ~MailtoRecorder() override { QDesktopServices::unsetUrlHandler(u"mailto"_s); }
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// The share sheet's state against the fake server's drive: the create
// request's body and key order, the link it shows and copies, cancelling a
// share, refusals, the text handed to the desktop and the size it shows.
class TestShareSheetState : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void theCreateBodyKeepsItsOrderAndSendsTheChoices_data();
    void theCreateBodyKeepsItsOrderAndSendsTheChoices();
    void aCreatedLinkIsShownAndCopied_data();
    void aCreatedLinkIsShownAndCopied();
    void aRefusedCreateKeepsTheLinkAndTheSettings_data();
    void aRefusedCreateKeepsTheLinkAndTheSettings();
    void aSharedFileOpensWithItsLinkAndCancels();
    void aRefusedCancelLeavesTheSheetOpen();
    void theSystemShareTextNamesTheFileAndTheLink();
    void theMailComposerGetsTheTextAsItsBody();
    void sizes_data();
    void sizes();

private:
    // Gives a new sheet for an entry that must already exist in the fake drive.
    std::unique_ptr<ShareSheetState> sheetFor(const QString &objectId);

    std::unique_ptr<DriveOperationsFixture> m_fixture;
    // Lives as long as the test object, longer than any sheet that shares through it.
    RecordingTextShareSheet m_shareSheet;
};

void TestShareSheetState::init()
{
    m_fixture = std::make_unique<DriveOperationsFixture>();
    QVERIFY(m_fixture->start());
    // Left over texts or clipboard content would break the tests that compare the whole list or
    // expect an empty clipboard.
    m_shareSheet.texts.clear();
    QGuiApplication::clipboard()->clear();
}

void TestShareSheetState::cleanup()
{
    m_fixture.reset();
}

// The file is built from the entry's map as it is at this moment, so share fields have to be in
// the drive before the call. entry() is dereferenced unchecked: an unknown id is a mistake in the
// test. The sheets are locals of their tests and so are gone before cleanup() resets the fixture
// whose API they use.
std::unique_ptr<ShareSheetState> TestShareSheetState::sheetFor(const QString &objectId)
{
    auto sheet = std::make_unique<ShareSheetState>(m_fixture->api(), m_shareSheet);
    sheet->setContext(m_fixture->page());
    sheet->setFile(CloudFileModel::fromMap(*m_fixture->drive->entry(m_fixture->me(), objectId)));
    return sheet;
}

void TestShareSheetState::theCreateBodyKeepsItsOrderAndSendsTheChoices_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("validity");
    // Steps on the password: "on", "off" or a text typed.
    QTest::addColumn<QStringList>("passwordSteps");
    QTest::addColumn<int>("sentCount");
    QTest::addColumn<int>("sentDays");
    QTest::addColumn<QString>("sentPassword");

    // In the sheet -1 stands for "no limit" and "permanent", while the request carries 0 for both.
    // The last row shows the same change with a password in play.
    QTest::newRow("no limit and permanent go as 0, never -1") << -1 << -1 << QStringList() << 0 << 0 << QString();
    QTest::newRow("other choices go as their numbers") << 5 << 7 << QStringList() << 5 << 7 << QString();
    // On the wire a password switched on but left empty looks the same as no password.
    QTest::newRow("password on and empty sends an empty text")
        << 10 << 30 << QStringList{u"on"_s} << 10 << 30 << QString();
    QTest::newRow("a typed password") << 1 << 1 << QStringList{u"on"_s, u"s3cret"_s} << 1 << 1 << u"s3cret"_s;
    QTest::newRow("switched off, the typed password is not sent")
        << -1 << 7 << QStringList{u"on"_s, u"s3cret"_s, u"off"_s} << 0 << 7 << QString();
    QTest::newRow("off and on again empties it")
        << -1 << -1 << QStringList{u"on"_s, u"s3cret"_s, u"off"_s, u"on"_s} << 0 << 0 << QString();
}

// Each row sets the choices, replays the password steps, creates one link and compares the single
// request that was sent.
void TestShareSheetState::theCreateBodyKeepsItsOrderAndSendsTheChoices()
{
    QFETCH(int, limit);
    QFETCH(int, validity);
    QFETCH(QStringList, passwordSteps);
    QFETCH(int, sentCount);
    QFETCH(int, sentDays);
    QFETCH(QString, sentPassword);
    const QString id = m_fixture->drive->addFile(m_fixture->me(), u"plan.pdf"_s, "plan");
    const auto sheet = sheetFor(id);
    sheet->setDownloadLimit(limit);
    sheet->setValidity(validity);
    // Replays the steps in order: for "on", "s3cret", "off", "on" the password is typed, dropped
    // and left empty. The words "on" and "off" are taken as switches, so a row cannot type them as
    // a password.
    for (const QString &step : std::as_const(passwordSteps)) {
        if (step == "on"_L1 || step == "off"_L1)
            sheet->setPasswordOn(step == "on"_L1);
        else
            sheet->setPassword(step);
    }
    // The sheet itself must have forgotten the old text; the request alone could not tell that
    // from a text merely held back.
    if (passwordSteps.endsWith(u"on"_s)) QCOMPARE(sheet->password(), QString());

    runTask(sheet->createShareLink());
    QCOMPARE(m_fixture->drive->shareRequests().size(), 1);
    const FakeCloudDriveRoutes::ShareRequest sent = m_fixture->drive->shareRequests().first();
    // The order is compared on its own, because QJsonObject sorts its keys and the comparison of
    // bodies below cannot see it.
    QCOMPARE(sent.keyOrder,
             (QStringList{u"fileId"_s, u"downloadCount"_s, u"expireDays"_s, u"password"_s, u"allowPreview"_s}));
    // A null QString becomes an empty JSON text, so the password key has to be sent even when
    // there is none; leaving it out would fail here.
    QCOMPARE(sent.body, (QJsonObject{{u"fileId"_s, id},
                                     {u"downloadCount"_s, sentCount},
                                     {u"expireDays"_s, sentDays},
                                     {u"password"_s, sentPassword},
                                     {u"allowPreview"_s, true}}));
}

void TestShareSheetState::aCreatedLinkIsShownAndCopied_data()
{
    QTest::addColumn<FakeCloudDriveRoutes::ShareReply>("reply");
    QTest::newRow("the link under shareUrl") << FakeCloudDriveRoutes::ShareReply::shareUrl;
    QTest::newRow("the link under url") << FakeCloudDriveRoutes::ShareReply::url;
    QTest::newRow("no link in the answer") << FakeCloudDriveRoutes::ShareReply::neither;
}

// The link may come under either of two keys, or not at all. What the sheet shows and copies is
// compared with what the drive stored for the file, whichever key the answer used.
void TestShareSheetState::aCreatedLinkIsShownAndCopied()
{
    QFETCH(FakeCloudDriveRoutes::ShareReply, reply);
    m_fixture->drive->setShareReply(reply);
    const QString id = m_fixture->drive->addFile(m_fixture->me(), u"plan.pdf"_s, "plan");
    const auto sheet = sheetFor(id);
    QVERIFY(!sheet->sharedAtOpen());
    QVERIFY(!sheet->hasLink());

    runTask(sheet->createShareLink());
    QVERIFY(!sheet->busy());
    // The create button stays: the face is "no link" or "a link made here".
    QVERIFY(!sheet->sharedAtOpen());
    // Without a link in the answer nothing may look like success: the clipboard stays as init()
    // left it and no message appears.
    if (reply == FakeCloudDriveRoutes::ShareReply::neither) {
        QVERIFY(!sheet->hasLink());
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
        QCOMPARE(m_fixture->messages(), QStringList());
        return;
    }
    const QString link = m_fixture->drive->entry(m_fixture->me(), id)->value("sharedUrl"_L1).toString();
    QCOMPARE(sheet->link(), link);
    QCOMPARE(QGuiApplication::clipboard()->text(), link);
    QTRY_COMPARE(m_fixture->messages(), QStringList{u"分享链接已复制"_s});

    // Again, with other settings: a new link replaces the one held.
    sheet->setValidity(7);
    runTask(sheet->createShareLink());
    const QString second = m_fixture->drive->entry(m_fixture->me(), id)->value("sharedUrl"_L1).toString();
    // Makes sure that the fake server gave out a new link; otherwise the next two comparisons
    // would pass with the old one.
    QVERIFY(second != link);
    QCOMPARE(sheet->link(), second);
    QCOMPARE(QGuiApplication::clipboard()->text(), second);
}

// One row refuses inside the answer's envelope, the other by HTTP status; the sheet has to end up
// the same in both.
void TestShareSheetState::aRefusedCreateKeepsTheLinkAndTheSettings_data()
{
    QTest::addColumn<FakeCloudDriveRoutes::Failure>("failure");
    QTest::newRow("code 500 in the envelope") << FakeCloudDriveRoutes::Failure::nullData;
    QTest::newRow("HTTP 500") << FakeCloudDriveRoutes::Failure::httpError;
}

void TestShareSheetState::aRefusedCreateKeepsTheLinkAndTheSettings()
{
    QFETCH(FakeCloudDriveRoutes::Failure, failure);
    const QString id = m_fixture->drive->addFile(m_fixture->me(), u"plan.pdf"_s, "plan");
    const auto sheet = sheetFor(id);
    // This create must succeed first, so that there is a link for the refused one to keep; the
    // failure is set only afterwards.
    runTask(sheet->createShareLink());
    const QString link = sheet->link();
    QVERIFY(!link.isEmpty());

    m_fixture->drive->setFailure(QString::fromLatin1(FakeCloudDriveRoutes::kSharePath), failure);
    // Changed between the two creates, so the checks below see the user's latest choices survive
    // the refusal, ready for another try.
    sheet->setDownloadLimit(5);
    sheet->setPasswordOn(true);
    sheet->setPassword(u"pw"_s);
    runTask(sheet->createShareLink());
    QCOMPARE(sheet->link(), link);
    QVERIFY(!sheet->busy());
    QCOMPARE(sheet->downloadLimit(), 5);
    QCOMPARE(sheet->password(), u"pw"_s);
    // The copied message comes from the first create alone; the refused one adds only its failure.
    QTRY_COMPARE(m_fixture->messages(), (QStringList{u"分享链接已复制"_s, u"生成分享链接失败"_s}));
}

// Covers a file that already has a link when the sheet opens: sharedAtOpen() is true at once,
// unlike after a link made in the sheet. It then copies the link and cancels the share.
void TestShareSheetState::aSharedFileOpensWithItsLinkAndCancels()
{
    const QString link = u"http://127.0.0.1/s/old"_s;
    const QString id = m_fixture->drive->addFile(m_fixture->me(), u"plan.pdf"_s, "plan", {},
                                                 {{u"sharedUrl"_s, link}, {u"sharedToken"_s, u"old"_s}});
    const QString emptyLink = m_fixture->drive->addFile(m_fixture->me(), u"b.pdf"_s, "b", {}, {{u"sharedUrl"_s, ""}});
    // A share link that is an empty text is no link.
    QVERIFY(!sheetFor(emptyLink)->sharedAtOpen());
    QVERIFY(!sheetFor(emptyLink)->hasLink());

    const auto sheet = sheetFor(id);
    QVERIFY(sheet->sharedAtOpen());
    QCOMPARE(sheet->link(), link);
    sheet->copyShareLink();
    QCOMPARE(QGuiApplication::clipboard()->text(), link);

    // The spy has to be in place before the task runs, as the signal is sent while it does.
    QSignalSpy closed(sheet.get(), &ShareSheetState::closeRequested);
    runTask(sheet->cancelShare());
    QCOMPARE(closed.size(), 1);
    // Reads as empty whether the drive removed the key or blanked it; either means the file is no
    // longer shared.
    QCOMPARE(m_fixture->drive->entry(m_fixture->me(), id)->value("sharedUrl"_L1).toString(), QString());
    QTRY_COMPARE(m_fixture->messages(), (QStringList{u"分享链接已复制"_s, u"已解除分享"_s}));
}

// After a refusal the sheet must stay usable: no close request, not busy, and the link still
// there, since the server has not dropped the share.
void TestShareSheetState::aRefusedCancelLeavesTheSheetOpen()
{
    const QString id = m_fixture->drive->addFile(m_fixture->me(), u"plan.pdf"_s, "plan", {},
                                                 {{u"sharedUrl"_s, u"http://127.0.0.1/s/x"_s}});
    m_fixture->drive->setFailure(QString::fromLatin1(FakeCloudDriveRoutes::kCancelSharePath),
                                 FakeCloudDriveRoutes::Failure::nullData);
    const auto sheet = sheetFor(id);
    QSignalSpy closed(sheet.get(), &ShareSheetState::closeRequested);
    runTask(sheet->cancelShare());
    QCOMPARE(closed.size(), 0);
    QVERIFY(!sheet->busy());
    QVERIFY(sheet->hasLink());
    QTRY_COMPARE(m_fixture->messages(), QStringList{u"解除分享失败"_s});
}

// Shared once without a link and once with it: first the name alone, then the name, a line break
// and the link. The "&" and "<b>" in the name must pass through unescaped, because the text is
// plain.
void TestShareSheetState::theSystemShareTextNamesTheFileAndTheLink()
{
    const QString id = m_fixture->drive->addFile(m_fixture->me(), u"plan & <b>.pdf"_s, "plan");
    const auto sheet = sheetFor(id);
    runTask(sheet->systemShare());
    runTask(sheet->createShareLink());
    runTask(sheet->systemShare());
    QCOMPARE(m_shareSheet.texts,
             (QStringList{u"分享文件: plan & <b>.pdf"_s, u"分享文件: plan & <b>.pdf\n"_s + sheet->link()}));
}

// Puts characters with a meaning in a URL into the text. Left unencoded, the "&" after "a" would
// start a second field "b=c", and the "#" would move the rest into the fragment.
void TestShareSheetState::theMailComposerGetsTheTextAsItsBody()
{
    // Registered before the text is shared, or the address would go to the desktop's own mail
    // program.
    MailtoRecorder composer;
    MailtoTextShareSheet mail;
    const QString text = u"分享文件: a&b=c#d?.txt\nhttp://127.0.0.1/s/x?y=1&z=2"_s;
    runTask(mail.shareText(text));
    QCOMPARE(composer.opened.size(), 1);
    const QUrl url = composer.opened.first();
    QCOMPARE(url.scheme(), u"mailto"_s);
    // No recipient is filled in; the user picks one in the composer.
    QCOMPARE(url.path(), QString());
    // The whole text is the body: nothing of it became a further field.
    const QUrlQuery query(url);
    QCOMPARE(query.queryItems().size(), 1);
    QCOMPARE(query.queryItemValue(u"body"_s, QUrl::FullyDecoded), text);
}

// The sheet and the list each have their own formatter. They agree on these rows up to megabytes,
// where 3145728 bytes is 3.0 MB, and part at 1 GiB, so one cannot simply replace the other.
void TestShareSheetState::sizes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("list");
    QTest::newRow("bytes") << qint64(1023) << u"1023 B"_s << u"1023 B"_s;
    QTest::newRow("kilobytes") << qint64(1536) << u"1.5 KB"_s << u"1.5 KB"_s;
    QTest::newRow("megabytes") << qint64(3) * 1024 * 1024 << u"3.0 MB"_s << u"3.0 MB"_s;
    QTest::newRow("1 GiB: one digit here, two in the list") << (qint64(1) << 30) << u"1.0 GB"_s << u"1.00 GB"_s;
}

void TestShareSheetState::sizes()
{
    // Here sheet and list are the expected texts. Both formatters are static, so no state object
    // is built.
    QFETCH(qint64, bytes);
    QFETCH(QString, sheet);
    QFETCH(QString, list);
    QCOMPARE(ShareSheetState::formatSize(bytes), sheet);
    QCOMPARE(CloudFilePresentation::formatFileSize(bytes), list);
}

BREVANT_TEST_MAIN(TestShareSheetState)
#include "tst_share_sheet_state.moc"
