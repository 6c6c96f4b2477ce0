#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/app_routes.h"
#include "core/utils/clock.h"
#include "core/utils/qr_code_service.h"
#include "fake_open_file_dialog.h"
#include "features/contacts/add_friend_controller.h"
#include "features/contacts/contact_detail_controller.h"
#include "features/contacts/contact_provider.h"
#include "home_session_fixture.h"
#include "page_access.h"
#include "qr_pictures.h"
#include "quick_item_lookup.h"
#include "run_task.h"
#include "shared/constants/app_theme.h"
#include "snack_bar_recorder.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
const QDateTime kAddFriendNow(QDate(2026, 7, 1), QTime(9, 30), Qt::UTC);
// The first page of a run loads and compiles the QML: slow on a busy machine.
constexpr int kAddFriendLoadMs = 30'000;
// How long a request that must not come is waited for.
constexpr int kAddFriendQuietMs = 300;
const QString kAddFriendSearchPath = QString::fromLatin1(FakeContactRoutes::kUserSearchPath);

// Strangers the server finds, one by phone and one by e-mail, each with a picture.
QJsonObject addFriendPhoneStranger()
{
    return {{u"objectId"_s, u"u-zhang"_s},
            {u"nickname"_s, u"张三"_s},
            {u"avatar"_s, u"avatars/u-zhang.png"_s},
            {u"phone"_s, u"13700000000"_s},
            {u"region"_s, u"广州"_s}};
}

QJsonObject addFriendMailStranger()
{
    return {{u"objectId"_s, u"u-zhao"_s},
            {u"nickname"_s, u"赵六"_s},
            {u"avatar"_s, u"avatars/u-zhao.png"_s},
            {u"email"_s, u"zhao@example.com"_s}};
}

// A contact whose nickname on the server is newer than in the contact list.
QJsonObject addFriendContactUser()
{
    return {{u"objectId"_s, u"u-wang"_s},
            {u"nickname"_s, u"王五（新）"_s},
            {u"avatar"_s, QString()},
            {u"phone"_s, u"13900000001"_s}};
}
} // namespace

// The add-friend page on "/add-friend" over the fake server: what a search
// asks and shows (own phone and address refused before asking, the own
// account after), the record the found user's card opens with, searches side
// by side, the two cards, and the page as assistive technology reads it.
class TestAddFriendPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void search_data();
    void search();
    void aFoundContactIsRefreshedInTheStore();
    void searchesRunSideBySide();
    void scanCard_data();
    void scanCard();
    void assistiveTechnologyDrivesThePage();
    void screenForLookingAt();

private:
    bool openPage();
    AddFriendController *controller() const;
    QQuickItem *page() const;
    // Types `text` into the search field and presses Enter.
    void searchFor(const QString &text);
    int searchRequests() const { return m_f->contactRoutes.requestCount(kAddFriendSearchPath); }

    QTemporaryDir m_settingsDir;
    QTemporaryDir m_pictures;
    std::unique_ptr<HomeSessionFixture> m_f;
    std::unique_ptr<SnackBarRecorder> m_snacks;
    std::shared_ptr<FakeOpenFileDialog> m_picker;
    std::unique_ptr<QRCodeService> m_qr;
    QPointer<QQuickItem> m_page;
};

void TestAddFriendPage::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_add_friend_page"_s);
    Clock::setNowForTesting([] { return kAddFriendNow; });
}

void TestAddFriendPage::cleanupTestCase()
{
    Clock::setNowForTesting({});
}

void TestAddFriendPage::cleanup()
{
    m_snacks.reset();
    m_f.reset();
    AddFriendController::setQRCodeServiceForTesting(nullptr);
    m_qr.reset();
}

bool TestAddFriendPage::openPage()
{
    m_f = std::make_unique<HomeSessionFixture>();
    if (!m_f->start()) return false;
    m_f->scene.window()->resize(420, 700);
    FakeContactRoutes &routes = m_f->contactRoutes;
    routes.addContact(FakeContactRoutes::contactRecord(u"c-wang"_s, u"u-wang"_s, u"王五"_s,
                                                       IsoDateTime::fromDateTime(kAddFriendNow).toString()));
    routes.addUser(addFriendPhoneStranger());
    routes.addUser(addFriendMailStranger());
    routes.addUser(addFriendContactUser());
    // The signed-in user is found by their id like anyone else.
    const FakeUserRoutes::Account me = SessionFixture::liLei();
    routes.addUser({{u"objectId"_s, me.objectId},
                    {u"nickname"_s, me.nickname},
                    {u"avatar"_s, QString()},
                    {u"phone"_s, me.phone},
                    {u"email"_s, me.email}});
    m_f->signIn();
    runTask(m_f->contacts->loadAllContacts());
    // The card a result opens refreshes its user; that answer is not needed here.
    FakeResponse stalled;
    stalled.stall = true;
    routes.setReply(QLatin1StringView(FakeContactRoutes::kContactDetailPath), stalled);

    m_picker = std::make_shared<FakeOpenFileDialog>();
    m_qr = std::make_unique<QRCodeService>(m_picker);
    AddFriendController::setQRCodeServiceForTesting(m_qr.get());
    m_snacks = std::make_unique<SnackBarRecorder>(m_f->scene.window());

    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::addFriend()), m_f->scene.window(),
                   [](const QVariant &) {});
    if (!QTest::qWaitFor([&] { return m_f->routeNames().endsWith(AppRoutes::addFriend()) && controller(); },
                         kAddFriendLoadMs))
        return false;
    m_page = page();
    NavigatorState *root = m_f->rootNavigator();
    return QTest::qWaitFor([&] { return !root->stackView()->property("busy").toBool(); }, kAddFriendLoadMs);
}

QQuickItem *TestAddFriendPage::page() const
{
    return m_f->homePage();
}

AddFriendController *TestAddFriendPage::controller() const
{
    QQuickItem *top = page();
    return top ? top->findChild<AddFriendController *>(u"addFriendController"_s) : nullptr;
}

void TestAddFriendPage::searchFor(const QString &text)
{
    QQuickItem *field = itemNamed(m_page, u"addFriendSearchField"_s);
    QVERIFY(field);
    QTRY_VERIFY(field->hasActiveFocus());
    field->setProperty("text", text);
    QTest::keyClick(m_f->scene.window(), Qt::Key_Return);
}

void TestAddFriendPage::search_data()
{
    QTest::addColumn<QString>("query");
    // How "user/search" answers: 0 from the server's records, 1 with an HTTP 500.
    QTest::addColumn<int>("reply");
    QTest::addColumn<int>("requests");
    // The snack bar shown, none for none; whether it is an error.
    QTest::addColumn<QString>("snack");
    QTest::addColumn<bool>("error");
    // The user whose card opens; none: the page stays.
    QTest::addColumn<QJsonObject>("found");

    const int records = 0;
    QTest::newRow("spaces only: nothing asked, nothing shown")
        << u"   "_s << records << 0 << QString() << false << QJsonObject();
    QTest::newRow("own phone: refused before asking")
        << u"13800138000"_s << records << 0 << u"不能添加自己到通讯录"_s << true << QJsonObject();
    QTest::newRow("own e-mail between spaces: refused before asking")
        << u"  li.lei@example.com "_s << records << 0 << u"不能添加自己到通讯录"_s << true << QJsonObject();
    QTest::newRow("a text the server answers with the user: refused after asking")
        << u"u-lilei"_s << records << 1 << u"不能添加自己到通讯录"_s << true << QJsonObject();
    QTest::newRow("nobody") << u"13000000000"_s << records << 1 << u"未找到用户"_s << false << QJsonObject();
    QTest::newRow("a failing request reads as nobody")
        << u"13700000000"_s << 1 << 1 << u"未找到用户"_s << false << QJsonObject();
    QTest::newRow("a stranger by phone") << u" 13700000000 "_s << records << 1 << QString() << false
                                         << addFriendPhoneStranger();
    QTest::newRow("a stranger by e-mail")
        << u"zhao@example.com"_s << records << 1 << QString() << false << addFriendMailStranger();
}

void TestAddFriendPage::search()
{
    QFETCH(QString, query);
    QFETCH(int, reply);
    QFETCH(int, requests);
    QFETCH(QString, snack);
    QFETCH(bool, error);
    QFETCH(QJsonObject, found);
    QVERIFY(openPage());
    if (reply == 1) m_f->contactRoutes.setReply(kAddFriendSearchPath, FakeResponse::json(QJsonObject(), 500));

    searchFor(query);
    QTRY_COMPARE(searchRequests(), requests);
    if (!found.isEmpty()) {
        QTRY_COMPARE(m_f->routeNames().constLast(), AppRoutes::contactDetail());
        auto *card = page()->findChild<ContactDetailController *>(u"contactDetailController"_s);
        QVERIFY(card);
        const ContactModel record = card->argument().value<ContactModel>();
        const UserModel user = UserModel::fromJson(found);
        // The record of someone who is not a contact: the user's id, no notes, made now.
        QCOMPARE(record.objectId, user.objectId);
        QCOMPARE(record.remark, QString());
        QCOMPARE(record.remarkName, QString());
        QCOMPARE(record.memo, QString());
        QCOMPARE(record.status, QString());
        QCOMPARE(record.phones, std::optional(QStringList()));
        QCOMPARE(record.tags, std::optional(QStringList()));
        QCOMPARE(record.isBlocked, false);
        QCOMPARE(record.isStar, false);
        QCOMPARE(record.avatar, user.avatar);
        QCOMPARE(record.createdAt.toDateTime(), kAddFriendNow);
        QCOMPARE(record.updatedAt.toDateTime(), kAddFriendNow);
        QCOMPARE(record.user, user);
        QCOMPARE(card->buttonText(), u"添加到通讯录"_s);
        QVERIFY(m_snacks->messages().isEmpty());
        return;
    }
    if (!snack.isEmpty()) {
        QTRY_COMPARE(m_snacks->messages(), QStringList{snack});
        QCOMPARE(m_snacks->shown().constFirst().color == QColor::fromRgba(AppTheme::kError), error);
    }
    QTRY_VERIFY(!controller()->searching());
    QTest::qWait(kAddFriendQuietMs);
    QCOMPARE(searchRequests(), requests);
    QCOMPARE(m_f->routeNames().constLast(), AppRoutes::addFriend());
    QCOMPARE(m_snacks->messages(), snack.isEmpty() ? QStringList() : QStringList{snack});
    // The text stays for another try.
    QCOMPARE(itemNamed(m_page, u"addFriendSearchField"_s)->property("text").toString(), query);
    // The server was asked for the trimmed text.
    if (requests > 0) {
        const QList<FakeRequest> sent = m_f->server.requestsTo(kAddFriendSearchPath);
        QCOMPARE(sent.constFirst().json().toObject(), (QJsonObject{{u"query"_s, query.trimmed()}}));
    }
}

// A contact found again: its card opens and the store holds the newer user record.
void TestAddFriendPage::aFoundContactIsRefreshedInTheStore()
{
    QVERIFY(openPage());
    QCOMPARE(m_f->contacts->getContact(u"u-wang"_s)->user.nickname, u"王五"_s);
    searchFor(u"13900000001"_s);
    QTRY_COMPARE(m_f->routeNames().constLast(), AppRoutes::contactDetail());
    QCOMPARE(m_f->contacts->getContact(u"u-wang"_s)->user, UserModel::fromJson(addFriendContactUser()));
    auto *card = page()->findChild<ContactDetailController *>(u"contactDetailController"_s);
    QVERIFY(card);
    // The card prefers the stored contact: a friend, with a message button.
    QTRY_COMPARE(card->buttonText(), u"发消息"_s);
    QCOMPARE(card->nickname(), u"王五（新）"_s);
}

// A second search while the first waits asks too; the spinner stays while either runs.
void TestAddFriendPage::searchesRunSideBySide()
{
    QVERIFY(openPage());
    FakeResponse late = FakeResponse::envelope(404, u"用户不存在"_s);
    late.delay = std::chrono::milliseconds(1500);
    m_f->contactRoutes.setReply(kAddFriendSearchPath, late);
    QQuickItem *spinner = itemNamed(m_page, u"addFriendSearchProgress"_s);
    QVERIFY(spinner && !spinner->isVisible());

    searchFor(u"13000000001"_s);
    QTRY_COMPARE(searchRequests(), 1);
    QVERIFY(controller()->searching());
    QVERIFY(spinner->isVisible());
    m_f->contactRoutes.setReply(kAddFriendSearchPath, FakeResponse::envelope(404, u"用户不存在"_s));
    searchFor(u"13000000002"_s);
    QTRY_COMPARE(searchRequests(), 2);
    // The quick second answer comes first; the first search still runs.
    QTRY_COMPARE(m_snacks->messages().size(), 1);
    QVERIFY(controller()->searching());
    QVERIFY(spinner->isVisible());
    QTRY_COMPARE(m_snacks->messages(), (QStringList{u"未找到用户"_s, u"未找到用户"_s}));
    QTRY_VERIFY(!controller()->searching());
    QVERIFY(!spinner->isVisible());
}

void TestAddFriendPage::scanCard_data()
{
    // The picture's code; none: a plain picture.
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("searches");

    QTest::newRow("a stranger's user code: their card") << u"brevant:user:u-zhang"_s << 1;
    QTest::newRow("a contact's user code: their card, nothing asked") << u"brevant:user:u-wang"_s << 0;
    QTest::newRow("a picture without a code: said so, the page stays") << QString() << 0;
}

void TestAddFriendPage::scanCard()
{
    QFETCH(QString, code);
    QFETCH(int, searches);
    QVERIFY(openPage());
    const QString picture = m_pictures.filePath(u"scanned.png"_s);
    QImage plain(200, 200, QImage::Format_RGB32);
    plain.fill(Qt::white);
    QVERIFY((code.isEmpty() ? plain : qrPicture(code)).save(picture));
    m_picker->answer = picture;

    PageAccess::press(itemNamed(m_page, u"addFriendScanCard"_s));
    QTRY_COMPARE(m_picker->picks.size(), 1);
    if (code.isEmpty()) {
        QTRY_COMPARE(m_snacks->messages(), QStringList{u"未在图片中识别到二维码"_s});
        QCOMPARE(m_snacks->shown().constFirst().color, QColor::fromRgba(AppTheme::kError));
        QTest::qWait(kAddFriendQuietMs);
        QCOMPARE(m_f->routeNames().constLast(), AppRoutes::addFriend());
    } else {
        QTRY_COMPARE(m_f->routeNames().constLast(), AppRoutes::contactDetail());
        auto *card = page()->findChild<ContactDetailController *>(u"contactDetailController"_s);
        QVERIFY(card);
        QCOMPARE(card->userId(), code.section(u':', 2));
        QVERIFY(!m_snacks->messages().contains(u"未在图片中识别到二维码"_s));
    }
    QCOMPARE(searchRequests(), searches);
}

// What a screen reader finds: the field, the cards by title; the search
// button, the cards and the my-QR card's push work through their actions.
void TestAddFriendPage::assistiveTechnologyDrivesThePage()
{
    QVERIFY(openPage());
    for (const QString &name : {u"搜索手机号/邮箱"_s, u"扫一扫"_s, u"我的二维码"_s})
        QVERIFY2(PageAccess::names(m_f->scene.window(), name), qPrintable(name));
    QQuickItem *field = itemNamed(m_page, u"addFriendSearchField"_s);
    field->setProperty("text", u"zhao@example.com"_s);
    QQuickItem *searchButton = itemNamed(field, u"searchButton"_s);
    QTRY_VERIFY(searchButton && searchButton->isVisible());
    PageAccess::press(searchButton);
    QTRY_COMPARE(m_f->routeNames().constLast(), AppRoutes::contactDetail());
    CustomNavigator::of().pop();
    QTRY_COMPARE(m_f->routeNames().constLast(), AppRoutes::addFriend());
    QTRY_VERIFY(!m_f->rootNavigator()->stackView()->property("busy").toBool());

    PageAccess::press(itemNamed(m_page, u"addFriendMyQRCodeCard"_s));
    QTRY_COMPARE(m_f->routeNames().constLast(), AppRoutes::qrCode());
}

void TestAddFriendPage::screenForLookingAt()
{
    QVERIFY(openPage());
    FakeResponse stalled;
    stalled.stall = true;
    m_f->contactRoutes.setReply(kAddFriendSearchPath, stalled);
    searchFor(u"13700000000"_s);
    QTRY_VERIFY(controller()->searching());
    QTest::qWait(400);
    const QString shots = QDir::temp().filePath(u"brevant-contacts-screens"_s);
    QDir().mkpath(shots);
    QVERIFY(m_f->scene.window()->grabWindow().save(QDir(shots).filePath(u"add-friend.png"_s)));
}

BREVANT_TEST_MAIN(TestAddFriendPage)
#include "tst_add_friend_page.moc"
