/*
 * Checks how scanned texts are split, what handling them shows, opens and sends, and how codes are
 * read from picture files. init() makes only the picker, the service and a temporary directory;
 * tests that need pages and a server call start(), which sets up the fixture with one held
 * contact, one stranger and one group. handling() then runs a table row and compares the snack
 * bars, the route stack, the requests and the top route's arguments. Expected models are parsed
 * from the same records the fake server holds, so both sides can be compared as whole values.
 */
#include "core/models/contact_model.h"
#include "core/models/conversation_model.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/app_routes.h"
#include "core/utils/qr_code_result_extension.h"
#include "core/utils/qr_code_service.h"
#include "fake_open_file_dialog.h"
#include "home_session_fixture.h"
#include "qr_pictures.h"
#include "run_task.h"
#include "scoped_clock.h"
#include "shared/constants/app_theme.h"
#include "snack_bar_recorder.h"
#include "test_registry.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// What the fake server does differently in a row.
enum class QrServerScript { plain, searchRefused, joinRefused, joinWithoutConversation };
// Needed for the `script` column of handling_data(); it must stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QrServerScript)

namespace {
// The frozen time of handling(). strangerHan() uses it for its two time stamps, which could not be
// compared exactly against a running clock.
const QDateTime kQrNow(QDate(2026, 5, 6), QTime(7, 8, 9), Qt::UTC);
const QString kQrSearchPath = QString::fromLatin1(FakeContactRoutes::kUserSearchPath);
const QString kQrJoinPath = QString::fromLatin1(FakeChatRoutes::kJoinByQrCodePath);
const QString kQrNoCodeText = u"未在图片中识别到二维码"_s;

// A contact of the signed-in user, and a user who is not one.
const QJsonObject kQrLucyRecord =
    FakeContactRoutes::contactRecord(u"c-lucy"_s, u"u-lucy"_s, u"Lucy"_s, u"2026-01-02T03:04:05.000Z"_s);
// Registered with addUser() and not addContact(): the server's search finds this user, but loading
// the contacts does not bring him in.
const QJsonObject kQrHanUser{{u"objectId"_s, u"u-han"_s},
                             {u"nickname"_s, u"韩梅梅"_s},
                             {u"avatar"_s, u"https://127.0.0.1/avatar/han.png"_s},
                             {u"signature"_s, u"你好"_s}};
// The user's own record of the group "i_team", which the join hands back.
const QJsonObject kQrTeamRecord = FakeChatRoutes::conversationRecord(u"c-team"_s, u"i_team"_s, kQrNow.addDays(-1));

// Writes a request as path, space and compact JSON, such as the search path followed by
// {"query":"u-han"}. Expected and recorded requests both pass through here, and QJsonObject keeps
// its keys sorted, so the order in which a row lists them does not matter.
QString sentLine(const QString &path, const QJsonObject &body)
{
    return path + u' ' + QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// Equal to the contact held after start(), because the fake server gives out this same record.
QVariant heldLucy()
{
    return QVariant::fromValue(ContactModel::fromJson(kQrLucyRecord));
}

// The record the contact page gets for Han, who is not a contact.
QVariant strangerHan()
{
    // Only the user's id, the user and the two times are filled in; the other fields keep their
    // defaults, as there is no contact record to take them from.
    ContactModel han;
    han.objectId = u"u-han"_s;
    han.createdAt = IsoDateTime::fromDateTime(kQrNow);
    han.updatedAt = han.createdAt;
    han.user = UserModel::fromJson(kQrHanUser);
    return QVariant::fromValue(han);
}

// The chat page's argument after a join, parsed from the record that start() adds to the fake
// server.
QVariant joinedTeam()
{
    return QVariant::fromValue(ConversationModel::fromJson(kQrTeamRecord));
}

} // namespace

// The QR handling against the fake server and a real root navigator: what
// each kind of text does (table), how scanned texts split, and reading
// codes from pictures, picked through the open-file dialog or given by path.
class TestQrCodeService : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every data row. It leaves the fixture out because the text and picture tests
    // need neither pages nor a server.
    void init();
    void cleanup();

    void textParts_data();
    void textParts();
    void handling_data();
    void handling();
    void lateFeedbackIsDroppedWithItsPage();
    void pictures_data();
    void pictures();
    void pickedPictures_data();
    void pickedPictures();

private:
    // The fixture with a contact held, a stranger the server finds and a
    // group it joins; signed in or out.
    void start(bool signedIn);
    QQuickItem *topPage() const;
    QStringList sentRequests() const;
    QStringList shown(const SnackBarRecorder &recorder) const;
    QString writePicture(const QString &name, const QImage &picture);

    // Null until a test calls start(); the helpers that use it must not be called before that.
    std::unique_ptr<HomeSessionFixture> m_f;
    // Also held by the service, so a test can set the dialog's answer here and later read which
    // dialogs were opened.
    std::shared_ptr<FakeOpenFileDialog> m_picker;
    std::unique_ptr<QRCodeService> m_service;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestQrCodeService::init()
{
    m_picker = std::make_shared<FakeOpenFileDialog>();
    m_service = std::make_unique<QRCodeService>(m_picker);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The service goes first, while the dialog it shares and the fixture it worked with still exist.
// Resetting the fixture does nothing in tests that never called start().
void TestQrCodeService::cleanup()
{
    m_service.reset();
    m_picker.reset();
    m_f.reset();
    m_dir.reset();
}

// A failed check here returns only from this function. The fixture's data goes in before the
// sign-in, so the contacts loaded afterwards include Lucy.
void TestQrCodeService::start(bool signedIn)
{
    m_f = std::make_unique<HomeSessionFixture>();
    QVERIFY(m_f->start());
    // As the home page after a sign-in, a blank page is the navigator's only
    // page: a pop there does nothing.
    const auto home = m_f->rootNavigator()->pushNamedAndRemoveUntil(AppRoutes::empty(), {},
                                                                    [](const RouteSettings &) { return false; });
    QCOMPARE(m_f->routeNames(), QStringList{AppRoutes::empty()});
    m_f->contactRoutes.addContact(kQrLucyRecord);
    m_f->contactRoutes.addUser(kQrHanUser);
    m_f->chatRoutes.addConversation(kQrTeamRecord);
    // The signed-out branch ends here: no contacts are loaded, and the check makes sure that no
    // user is left over.
    if (!signedIn) {
        m_f->startSignedOut();
        QVERIFY(!m_f->auth->currentUser());
        return;
    }
    m_f->signIn();
    QVERIFY(m_f->auth->currentUser());
    // Fetches the contacts before the test body, so that Lucy's code can be answered from memory.
    // Han is still unknown to the client and has to be looked up.
    runTask(m_f->contacts->loadAllContacts());
    QVERIFY(m_f->contacts->getContact(u"u-lucy"_s));
}

QQuickItem *TestQrCodeService::topPage() const
{
    return m_f->homePage();
}

// Looks at the two QR requests only, so the traffic of the sign-in and of loading contacts does
// not count. The result is grouped by path, searches before joins, and not by time; no row expects
// both kinds.
QStringList TestQrCodeService::sentRequests() const
{
    QStringList sent;
    for (const QString &path : {kQrSearchPath, kQrJoinPath}) {
        for (const FakeRequest &request : m_f->server.requestsTo(path))
            sent.append(sentLine(path, request.json().toObject()));
    }
    return sent;
}

// The snack bars in order, an error one marked "error: ".
QStringList TestQrCodeService::shown(const SnackBarRecorder &recorder) const
{
    // Putting the colour into the text lets one list check wording, order and kind together: a
    // normal bar that should have been an error differs by its missing mark.
    QStringList shown;
    for (const SnackBarRecorder::Shown &bar : recorder.shown())
        shown.append(bar.color == QColor::fromRgba(AppTheme::kError) ? u"error: "_s + bar.message : bar.message);
    return shown;
}

// QImage picks the format from the name's ending, so "group.jpg" is written as a JPEG. A failed
// write only prints a warning, since QVERIFY cannot be used in a function that returns a value;
// the test then fails when it reads the file.
QString TestQrCodeService::writePicture(const QString &name, const QImage &picture)
{
    const QString path = m_dir->filePath(name);
    if (!picture.save(path)) qWarning() << "cannot write" << path;
    return path;
}

// The text is split at colons: in "brevant:group:g1:u2:x:y" the second part is the kind, the third
// the id, the fourth the sharer, and the rest is dropped. The word "null" stands for a missing
// part, which keeps it apart from an empty one.
void TestQrCodeService::textParts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ours");
    QTest::addColumn<QString>("type");         // text form, "null" for none
    QTest::addColumn<QString>("objectId");     // "null" for none
    QTest::addColumn<QString>("sharedUserId"); // "null" for none

    QTest::newRow("user") << u"brevant:user:u1"_s << true << u"QRCodeType.user"_s << u"u1"_s << u"null"_s;
    QTest::newRow("group with its sharer")
        << u"brevant:group:g1:u2"_s << true << u"QRCodeType.group"_s << u"g1"_s << u"u2"_s;
    QTest::newRow("parts after the fourth are ignored")
        << u"brevant:group:g1:u2:x:y"_s << true << u"QRCodeType.group"_s << u"g1"_s << u"u2"_s;
    // The colon at the end makes a third part that is empty. The id is therefore present as "",
    // unlike in "brevant:user", where it is missing.
    QTest::newRow("an empty id is still an id")
        << u"brevant:user:"_s << true << u"QRCodeType.user"_s << u""_s << u"null"_s;
    QTest::newRow("two parts: no kind, no id") << u"brevant:user"_s << true << u"null"_s << u"null"_s << u"null"_s;
    // The kind and the ids are read independently: an unknown kind gives no type, yet both ids are
    // still available.
    QTest::newRow("an unknown kind still has its ids")
        << u"brevant:friend:u1:u2"_s << true << u"null"_s << u"u1"_s << u"u2"_s;
    QTest::newRow("the kind is case-sensitive") << u"brevant:User:u1"_s << true << u"null"_s << u"u1"_s << u"null"_s;
    QTest::newRow("the prefix is case-sensitive")
        << u"Brevant:user:u1"_s << false << u"null"_s << u"null"_s << u"null"_s;
    QTest::newRow("the prefix needs its colon") << u"brevant"_s << false << u"null"_s << u"null"_s << u"null"_s;
    // The prefix counts only at the very start of the text, not further in.
    QTest::newRow("a web address") << u"https://brevant:user:u1"_s << false << u"null"_s << u"null"_s << u"null"_s;
}

void TestQrCodeService::textParts()
{
    QFETCH(QString, text);
    QFETCH(bool, ours);
    QFETCH(QString, type);
    QFETCH(QString, objectId);
    QFETCH(QString, sharedUserId);

    const QRCodeResultExtension code(text);
    QCOMPARE(code.isBrevantQRCode(), ours);
    // The type is optional and must be tested before it is read; a missing one becomes "null" to
    // match the table.
    QCOMPARE(code.codeType() ? qrCodeTypeText(*code.codeType()) : u"null"_s, type);
    QCOMPARE(code.objectId().value_or(u"null"_s), objectId);
    QCOMPARE(code.sharedUserId().value_or(u"null"_s), sharedUserId);
}

// Each row gives the starting situation and then everything that may be seen afterwards. An empty
// list means that nothing may be shown or sent, and an invalid QVariant that the top route has no
// arguments.
void TestQrCodeService::handling_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fromScanner"); // the scanner page is on top and is the context
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QrServerScript>("script");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QStringList>("snackBars");
    QTest::addColumn<QStringList>("routes");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QVariant>("opened"); // the top route's arguments

    const QString home = AppRoutes::empty();
    const QStringList atHome{home};
    const QStringList atScanner{home, AppRoutes::scan()};
    const QStringList contactPage{home, AppRoutes::contactDetail()};
    const QStringList chatPage{home, AppRoutes::chat()};
    const QString lookingUp = u"正在获取用户信息..."_s;
    const QString joining = u"正在处理群聊二维码..."_s;
    // The search is sent with the id from the code as its query, so this line also checks that the
    // right part was taken.
    const QString searchHan = sentLine(kQrSearchPath, {{u"query"_s, u"u-han"_s}});
    const QString joinTeam =
        sentLine(kQrJoinPath, {{u"conversationId"_s, u"i_team"_s}, {u"sharedUserId"_s, u"u-han"_s}});
    const auto plain = QrServerScript::plain;

    // A user code.
    QTest::newRow("a contact's code opens the held contact at once, asking nothing")
        << u"brevant:user:u-lucy"_s << false << true << plain << true << QStringList() << contactPage << QStringList()
        << heldLucy();
    // The expected stack has no scanner in it: the page was removed, not covered by the contact
    // page.
    QTest::newRow("from the scanner, which closes first")
        << u"brevant:user:u-lucy"_s << true << true << plain << true << QStringList() << contactPage << QStringList()
        << heldLucy();
    QTest::newRow("a stranger's code looks the user up and opens a bare record")
        << u"brevant:user:u-han"_s << false << true << plain << true << QStringList{lookingUp} << contactPage
        << QStringList{searchHan} << strangerHan();
    QTest::newRow("a fourth part is ignored")
        << u"brevant:user:u-han:u-lucy"_s << false << true << plain << true << QStringList{lookingUp} << contactPage
        << QStringList{searchHan} << strangerHan();
    // This id was never given to the fake server, so its normal search finds nobody. The progress
    // bar comes first, then the error, and no page opens.
    QTest::newRow("a user nobody finds") << u"brevant:user:u-ghost"_s << false << true << plain << true
                                         << QStringList{lookingUp, u"error: 用户不存在或获取失败"_s} << atHome
                                         << QStringList{sentLine(kQrSearchPath, {{u"query"_s, u"u-ghost"_s}})}
                                         << QVariant();
    // Here the user exists but the request itself is refused. The row expects the general text and
    // not the server's own, unlike a refused join.
    QTest::newRow("a lookup the server refuses ends the same way")
        << u"brevant:user:u-han"_s << false << true << QrServerScript::searchRefused << true
        << QStringList{lookingUp, u"error: 用户不存在或获取失败"_s} << atHome << QStringList{searchHan} << QVariant();

    // A group code.
    QTest::newRow("a group code joins for the sharer and opens the chat")
        << u"brevant:group:i_team:u-han"_s << false << true << plain << true << QStringList{joining} << chatPage
        << QStringList{joinTeam} << joinedTeam();
    // The login is checked before anything else becomes visible: the error is the only bar,
    // without the progress text before it.
    QTest::newRow("signed out: nothing is sent")
        << u"brevant:group:i_team:u-han"_s << false << false << plain << true << QStringList{u"error: 用户未登录"_s}
        << atHome << QStringList() << QVariant();
    QTest::newRow("a refused join shows the server's text")
        << u"brevant:group:i_team:u-han"_s << false << true << QrServerScript::joinRefused << true
        << QStringList{joining, u"error: 该群已关闭扫码进群"_s} << atHome << QStringList{joinTeam} << QVariant();
    QTest::newRow("a join answered without a conversation")
        << u"brevant:group:i_team:u-han"_s << false << true << QrServerScript::joinWithoutConversation << true
        << QStringList{joining, u"error: 加入群聊失败"_s} << atHome << QStringList{joinTeam} << QVariant();
    // Three parts give a group id but no sharer. The failure comes before the progress text and
    // the request, so both are absent.
    QTest::newRow("a group code without its sharer fails without a request")
        << u"brevant:group:i_team"_s << false << true << plain << true << QStringList{u"error: 加入群聊失败"_s}
        << atHome << QStringList() << QVariant();

    // Our prefix, but no kind we know: the second part is named, nothing closes.
    QTest::newRow("an unknown kind") << u"brevant:friend:u-han"_s << false << true << plain << true
                                     << QStringList{u"error: 未知的二维码类型: friend"_s} << atHome << QStringList()
                                     << QVariant();
    QTest::newRow("an unknown kind leaves the scanner open")
        << u"brevant:friend:u-han"_s << true << true << plain << true
        << QStringList{u"error: 未知的二维码类型: friend"_s} << atScanner << QStringList() << QVariant();
    QTest::newRow("two parts") << u"brevant:user"_s << false << true << plain << true
                               << QStringList{u"error: 未知的二维码类型: user"_s} << atHome << QStringList()
                               << QVariant();
    // "brevant:" has an empty second part, so the message ends right after its colon and space.
    QTest::newRow("the prefix alone") << u"brevant:"_s << false << true << plain << true
                                      << QStringList{u"error: 未知的二维码类型: "_s} << atHome << QStringList()
                                      << QVariant();

    // Not ours: false, and nothing happens.
    for (const QString &text : {u"Brevant:user:u-han"_s, u"BREVANT:group:i_team:u-han"_s,
                                u"https://example.com/?q=brevant:user:u-han"_s, u"brevant"_s, QString()}) {
        // addRow() formats the name, which gives every text of the loop a row name of its own; the
        // null string shows up as an empty pair of quotes.
        QTest::addRow("foreign: \"%s\"", qPrintable(text))
            << text << false << true << plain << false << QStringList() << atHome << QStringList() << QVariant();
    }
    // A text that is not ours must leave the scanner on top, so that the stack is the same as
    // before the call.
    QTest::newRow("foreign: the scanner stays") << u"Brevant:user:u-han"_s << true << true << plain << false
                                                << QStringList() << atScanner << QStringList() << QVariant();
}

void TestQrCodeService::handling()
{
    QFETCH(QString, text);
    QFETCH(bool, fromScanner);
    QFETCH(bool, signedIn);
    QFETCH(QrServerScript, script);
    QFETCH(bool, handled);
    QFETCH(QStringList, snackBars);
    QFETCH(QStringList, routes);
    QFETCH(QStringList, sent);
    QFETCH(QVariant, opened);

    // Set before the fixture starts and kept until the end of the function, so the record made for
    // a stranger gets exactly the times that strangerHan() expects.
    const ScopedClock clock(kQrNow);
    start(signedIn);
    if (QTest::currentTestFailed()) return;
    // The special replies go in after start(), which needs the server to behave normally. A
    // scripted reply replaces the fake's own answer for that path.
    switch (script) {
    case QrServerScript::plain:
        break;
    case QrServerScript::searchRefused:
        m_f->contactRoutes.setReply(kQrSearchPath, FakeResponse::envelope(500, u"服务器繁忙"_s));
        break;
    case QrServerScript::joinRefused:
        m_f->chatRoutes.setReply(kQrJoinPath, FakeResponse::envelope(403, u"该群已关闭扫码进群"_s));
        break;
    case QrServerScript::joinWithoutConversation:
        // A success with no data in it: the join must be reported as failed although the server
        // reports no error.
        m_f->chatRoutes.setReply(kQrJoinPath, FakeResponse::envelope(200, u"success"_s));
        break;
    }
    if (fromScanner) {
        const auto scanner = CustomNavigator::of().pushNamed(AppRoutes::scan());
        // Makes sure that the scanner is really on top, since topPage() is read after this point
        // and becomes the context of the handling.
        QCOMPARE(m_f->routeNames(), (QStringList{AppRoutes::empty(), AppRoutes::scan()}));
    }
    SnackBarRecorder recorder(m_f->scene.window());

    // Waits for the whole handling, so the bars, routes and requests compared below are final.
    // True means that the text was one of ours, even if the lookup or the join then failed.
    QCOMPARE(runTask(m_service->handleQRCode(topPage(), text)), handled);

    QCOMPARE(shown(recorder), snackBars);
    // Compares the whole stack and not just the top, which also shows whether the scanner was
    // closed or left open.
    QCOMPARE(m_f->routeNames(), routes);
    QCOMPARE(sentRequests(), sent);
    QCOMPARE(m_f->rootNavigator()->routes().constLast().arguments, opened);
    // Applies to the rows that end in a joined chat. Opening the page is not enough there: the
    // conversation must also have entered the chat's list.
    if (opened.metaType() == QMetaType::fromType<ConversationModel>()) {
        QVERIFY(m_f->chat->conversations().contains(opened.value<ConversationModel>()));
        // The chat screen lists the open conversation: the joined group is it.
        QCOMPARE(m_f->chat->currentConversationInfoId().value_or(QString()), opened.value<ConversationModel>().info.objectId);
    }
}

// The scanner closes before the lookup: in the wide layout (no transitions)
// it is gone at once, and what the handling would show afterwards over it is
// dropped; the page still opens.
void TestQrCodeService::lateFeedbackIsDroppedWithItsPage()
{
    start(true);
    NavigatorState *detail = enterWideLayout(m_f->scene.window());
    QVERIFY(detail);
    const auto scanner = CustomNavigator::of().pushNamed(AppRoutes::scan());
    QCOMPARE(routeNames(detail).constLast(), AppRoutes::scan());
    // A QPointer, because the handling removes this page and may delete it before the test looks
    // at it again.
    QPointer<QQuickItem> scannerPage = detail->pageAt(detail->depth() - 1);
    SnackBarRecorder recorder(m_f->scene.window());

    FakeResponse slow = FakeResponse::envelope(404, u"用户不存在"_s);
    // The delay lets the answer arrive after the scanner has gone; an immediate reply might still
    // find the page there.
    slow.delay = std::chrono::milliseconds(100);
    m_f->contactRoutes.setReply(kQrSearchPath, slow);
    QVERIFY(runTask(m_service->handleQRCode(scannerPage, u"brevant:user:u-ghost"_s)));

    QCOMPARE(m_f->server.requestsTo(kQrSearchPath).size(), 1);
    // Both endings are accepted: the page is already deleted, or it still exists but belongs to no
    // window.
    QVERIFY(!scannerPage || !scannerPage->window());
    QVERIFY(!recorder.messages().contains(u"用户不存在或获取失败"_s));

    // Brings back the normal search for the second half. There the lookup succeeds after its
    // scanner has closed, and the contact page must open even though the context page is no longer
    // there.
    m_f->contactRoutes.clearReply(kQrSearchPath);
    const auto again = CustomNavigator::of().pushNamed(AppRoutes::scan());
    QVERIFY(runTask(m_service->handleQRCode(detail->pageAt(detail->depth() - 1), u"brevant:user:u-han"_s)));
    QCOMPARE(routeNames(detail).constLast(), AppRoutes::contactDetail());
}

// The first three rows hold a readable code in different kinds of picture; the others have none.
// `error` separates a file that cannot be read as a picture from a good picture that simply has no
// code.
void TestQrCodeService::pictures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QImage>("picture"); // null: `file` is written as text
    QTest::addColumn<QString>("text");   // empty: none
    QTest::addColumn<bool>("error");     // the failure is printed for the developer

    QTest::newRow("a user code in a PNG")
        << u"user.png"_s << qrPicture(u"brevant:user:u-han"_s) << u"brevant:user:u-han"_s << false;
    QTest::newRow("Chinese text in a JPEG")
        << u"group.jpg"_s << qrPicture(u"brevant:group:群-1:韩梅梅"_s) << u"brevant:group:群-1:韩梅梅"_s << false;
    QTest::newRow("a code on a transparent background")
        << u"clear.png"_s << qrPicture(u"brevant:user:u-lucy"_s, true) << u"brevant:user:u-lucy"_s << false;
    QImage blank(240, 240, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QTest::newRow("a picture without a code") << u"blank.png"_s << blank << QString() << false;
    QTest::newRow("a file that is no picture") << u"notes.png"_s << QImage() << QString() << true;
    QTest::newRow("a missing file") << u"missing.png"_s << QImage() << QString() << true;
}

void TestQrCodeService::pictures()
{
    QFETCH(QString, file);
    QFETCH(QImage, picture);
    QFETCH(QString, text);
    QFETCH(bool, error);

    QString path = m_dir->filePath(file);
    // Three cases: a picture is saved, "missing.png" is left uncreated, and the remaining null
    // picture becomes a plain text file with a picture's name.
    if (!picture.isNull()) {
        path = writePicture(file, picture);
    } else if (file != u"missing.png") {
        QFile notes(path);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        // The content is a valid code text on purpose: it must be found in an image's pixels, not
        // in the bytes of the file.
        notes.write("brevant:user:u-han");
    }
    // Has to be announced before the call. Qt Test also fails the row if the message never comes,
    // so this checks that the error is printed and does not merely hide it.
    if (error) QTest::ignoreMessage(QtDebugMsg, QRegularExpression(u"^QR code detection error: "_s));

    const std::optional<QString> found = runTask(QRCodeService::detectQRCodeInImage(path));

    QCOMPARE(found.value_or(QString()), text);
    // Tells "no code" from an empty text, which value_or() in the line before makes look alike.
    QCOMPARE(found.has_value(), !text.isEmpty());
}

void TestQrCodeService::pickedPictures_data()
{
    QTest::addColumn<QString>("picked"); // empty: the dialog is cancelled
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("snackBars");

    QTest::newRow("a picture with a code") << u"code.png"_s << u"brevant:user:u-han"_s << QStringList();
    QTest::newRow("a picture without one") << u"blank.png"_s << QString() << QStringList{kQrNoCodeText};
    QTest::newRow("cancelled") << QString() << QString() << QStringList();
}

// Goes through the open-file dialog. The row without a picked name checks that cancelling is
// silent, while a chosen picture without a code gives a message.
void TestQrCodeService::pickedPictures()
{
    QFETCH(QString, picked);
    QFETCH(QString, text);
    QFETCH(QStringList, snackBars);

    start(true);
    QImage blank(120, 120, QImage::Format_RGB32);
    blank.fill(Qt::white);
    writePicture(u"code.png"_s, qrPicture(u"brevant:user:u-han"_s));
    writePicture(u"blank.png"_s, blank);
    // Without an answer set, the fake dialog behaves as if it had been cancelled. Both pictures
    // are written in any case, so the rows differ in the choice alone.
    if (!picked.isEmpty()) m_picker->answer = m_dir->filePath(picked);
    SnackBarRecorder recorder(m_f->scene.window());

    const std::optional<QString> found = runTask(m_service->pickImageForQRCode(topPage()));

    QCOMPARE(found.value_or(QString()), text);
    QCOMPARE(recorder.messages(), snackBars);
    // One call opens one dialog, also when it is cancelled or no code is found: there is no second
    // try.
    QCOMPARE(m_picker->picks.size(), 1);
    // Copied out of the recorded dialog. The one expected entry must name all three endings
    // together, so that the user sees every supported picture without changing the filter.
    const QStringList filters = m_picker->picks.constFirst().nameFilters;
    QCOMPARE(filters.size(), 1);
    for (const auto pattern : {"*.png", "*.jpg", "*.jpeg"})
        QVERIFY2(filters.constFirst().contains(QLatin1StringView(pattern)), pattern);
}

BREVANT_TEST_MAIN(TestQrCodeService)
#include "tst_qr_code_service.moc"
