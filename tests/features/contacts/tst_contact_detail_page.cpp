#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/providers/theme_provider.h"
#include "core/routes/app_routes.h"
#include "core/utils/clock.h"
#include "core/utils/conversation_ids.h"
#include "features/chat/chat_provider.h"
#include "features/contacts/contact_detail_controller.h"
#include "features/contacts/contact_provider.h"
#include "home_session_fixture.h"
#include "navigator_scene.h"
#include "quick_item_lookup.h"
#include "run_task.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QDir>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
const QDateTime kCardNow(QDate(2026, 6, 10), QTime(10, 0), Qt::UTC);
// The first page of a run loads and compiles the QML: slow under a sanitizer on a busy machine.
constexpr int kCardLoadMs = 30'000;
const QString kCardMe = SessionFixture::liLei().objectId;

QJsonObject cardUser(const QString &id, const QString &nickname)
{
    return {{u"objectId"_s, id}, {u"nickname"_s, nickname}, {u"avatar"_s, QString()}};
}

// What a caller holding only a user opens the card with.
ContactModel standAlone(const QString &id, const QString &nickname)
{
    UserModel user;
    user.objectId = id;
    user.nickname = nickname;
    return standAloneContact(user);
}

// A contact of whoever asks with every note and a full public profile.
QJsonObject fullContact()
{
    QJsonObject record =
        FakeContactRoutes::withNotes(FakeContactRoutes::contactRecord(u"c-wang"_s, u"u-wang"_s, u"王五"_s,
                                                                      IsoDateTime::fromDateTime(kCardNow).toString()),
                                     {.remarkName = u"老王"_s,
                                      .phones = QStringList{u"13800000001"_s, u"010-1234"_s},
                                      .tags = QStringList{u"同事"_s, u"羽毛球"_s},
                                      .memo = u"周三打球"_s});
    QJsonObject user = record.value("user"_L1).toObject();
    user.insert(u"gender"_s, 0);
    user.insert(u"phone"_s, u"13900000000"_s);
    user.insert(u"region"_s, u"上海"_s);
    user.insert(u"signature"_s, u"天天向上"_s);
    record.insert(u"user"_s, user);
    return record;
}
} // namespace

// The contact card on "/contact-detail" over the fake server: which record it
// shows, its header and "更多资料", its button and settings action, the chat
// it opens, and the refresh of a stranger.
class TestContactDetailPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void aContactWithEveryNote();
    void ownCardOffersNothing();
    void aStrangersRefreshedNicknameShows();
    void sendMessageTwiceAddsOneConversation();
    void aDroppedContactOffersAdding();
    void anEmptyAvatarIsInert();
    void screensForLookingAt_data();
    void screensForLookingAt();

private:
    // `answerRefresh` false: the card's "contact/get" is never answered.
    bool openCard(const ContactModel &argument, const QList<QJsonObject> &contacts = {},
                  const QList<QJsonObject> &users = {}, bool answerRefresh = true);
    ContactDetailController *controller() const;
    QQuickItem *page() const { return m_f->homePage(); }
    QString textOf(const QString &name) const;
    bool shows(const QString &name) const;

    QTemporaryDir m_settingsDir;
    std::unique_ptr<HomeSessionFixture> m_f;
};

void TestContactDetailPage::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_contact_detail_page"_s);
    Clock::setNowForTesting([] { return kCardNow; });
}

void TestContactDetailPage::cleanupTestCase()
{
    Clock::setNowForTesting({});
}

void TestContactDetailPage::cleanup()
{
    m_f.reset();
}

bool TestContactDetailPage::openCard(const ContactModel &argument, const QList<QJsonObject> &contacts,
                                     const QList<QJsonObject> &users, bool answerRefresh)
{
    m_f = std::make_unique<HomeSessionFixture>();
    if (!m_f->start()) return false;
    m_f->scene.window()->resize(420, 700);
    for (const QJsonObject &record : contacts)
        m_f->contactRoutes.addContact(record);
    for (const QJsonObject &user : users)
        m_f->contactRoutes.addUser(user);
    m_f->signIn();
    if (!contacts.isEmpty()) runTask(m_f->contacts->loadAllContacts());
    if (!answerRefresh) {
        FakeResponse stalled;
        stalled.stall = true;
        m_f->contactRoutes.setReply(QLatin1StringView(FakeContactRoutes::kContactDetailPath), stalled);
    }
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::contactDetail(), QVariant::fromValue(argument)),
                   m_f->scene.window(), [](const QVariant &) {});
    return QTest::qWaitFor([&] { return m_f->routeNames().endsWith(AppRoutes::contactDetail()) && controller(); },
                           kCardLoadMs) &&
           QTest::qWaitFor([&] { return itemNamed(page(), u"contactDetailName"_s); }, kCardLoadMs);
}

ContactDetailController *TestContactDetailPage::controller() const
{
    return page() ? page()->findChild<ContactDetailController *>(u"contactDetailController"_s) : nullptr;
}

QString TestContactDetailPage::textOf(const QString &name) const
{
    QQuickItem *item = itemNamed(page(), name);
    return item ? item->property("text").toString() : QString();
}

bool TestContactDetailPage::shows(const QString &name) const
{
    QQuickItem *item = itemNamed(page(), name);
    return item && item->isVisible();
}

// The store's copy wins over the argument: remark title, nickname line, every header line and note.
void TestContactDetailPage::aContactWithEveryNote()
{
    QVERIFY(openCard(standAlone(u"u-wang"_s, u"旧名"_s), {fullContact()}));
    QTRY_COMPARE(textOf(u"contactDetailName"_s), u"老王"_s);
    QCOMPARE(textOf(u"contactDetailNickname"_s), u"昵称：王五"_s);
    QCOMPARE(textOf(u"contactDetailPhone"_s), u"13900000000"_s);
    QCOMPARE(textOf(u"contactDetailRegion"_s), u"地区：上海"_s);
    QCOMPARE(textOf(u"contactDetailSignature"_s), u"签名：天天向上"_s);
    QVERIFY(shows(u"contactDetailGender"_s));
    QVERIFY(shows(u"contactDetailMoreTitle"_s));
    QVERIFY(shows(u"contactDetailRow_电话"_s));
    QVERIFY(shows(u"contactDetailRow_标签"_s));
    QVERIFY(shows(u"contactDetailRow_备忘"_s));
    QCOMPARE(textOf(u"contactDetailButton"_s), u"发消息"_s);
    QVERIFY(shows(u"appBarIconAction"_s));
    // A contact is refreshed through the store too.
    QTRY_COMPARE_WITH_TIMEOUT(m_f->contactRoutes.requestCount(QLatin1StringView(FakeContactRoutes::kContactDetailPath)),
                              1, kCardLoadMs);
}

// The own card: no button, no refresh request, no settings action.
void TestContactDetailPage::ownCardOffersNothing()
{
    QVERIFY(openCard(standAlone(kCardMe, u"李雷"_s)));
    QTRY_COMPARE(textOf(u"contactDetailName"_s), u"李雷"_s);
    QVERIFY(controller()->isOwnCard());
    QTest::qWait(300);
    QVERIFY(!shows(u"contactDetailButton"_s));
    QVERIFY(!shows(u"appBarIconAction"_s));
    QCOMPARE(m_f->contactRoutes.requestCount(QLatin1StringView(FakeContactRoutes::kContactDetailPath)), 0);
    // No remark, no notes: no nickname line and no "更多资料"; the phone line stays, empty.
    QVERIFY(!shows(u"contactDetailNickname"_s));
    QVERIFY(!shows(u"contactDetailMoreTitle"_s));
    QVERIFY(shows(u"contactDetailPhone"_s));
    QVERIFY(!shows(u"contactDetailGender"_s));
}

// A stranger's card asks the server once and shows the newer record; nothing to set for them.
void TestContactDetailPage::aStrangersRefreshedNicknameShows()
{
    QJsonObject user = cardUser(u"u-stranger"_s, u"新昵称"_s);
    user.insert(u"gender"_s, 2);
    QVERIFY(openCard(standAlone(u"u-stranger"_s, u"旧昵称"_s), {}, {user}));
    QTRY_COMPARE_WITH_TIMEOUT(textOf(u"contactDetailName"_s), u"新昵称"_s, kCardLoadMs);
    QCOMPARE(m_f->contactRoutes.requestCount(QLatin1StringView(FakeContactRoutes::kContactDetailPath)), 1);
    QVERIFY(!shows(u"contactDetailGender"_s));
    QCOMPARE(textOf(u"contactDetailButton"_s), u"添加到通讯录"_s);
    QVERIFY(!shows(u"appBarIconAction"_s));
}

// The chat made locally once, as the current one; the second press reuses it.
void TestContactDetailPage::sendMessageTwiceAddsOneConversation()
{
    QVERIFY(openCard(standAlone(u"u-wang"_s, u"王五"_s), {fullContact()}));
    QTRY_COMPARE(textOf(u"contactDetailButton"_s), u"发消息"_s);
    const int before = int(m_f->chat->conversations().size());
    controller()->pressButton();
    QTRY_COMPARE_WITH_TIMEOUT(m_f->routeNames().constLast(), AppRoutes::chat(), kCardLoadMs);
    CustomNavigator::of().pop();
    QTRY_COMPARE(m_f->routeNames().constLast(), AppRoutes::contactDetail());
    controller()->pressButton();
    QTRY_COMPARE_WITH_TIMEOUT(m_f->routeNames().constLast(), AppRoutes::chat(), kCardLoadMs);
    QCOMPARE(int(m_f->chat->conversations().size()), before + 1);
    const auto held = m_f->chat->getConversation(getSingleConversationInfoId(kCardMe, u"u-wang"_s));
    QVERIFY(held);
    QCOMPARE(held->objectId, getSingleConversationId(kCardMe, u"u-wang"_s));
    QCOMPARE(held->info.members, (QStringList{u"u-wang"_s, kCardMe}));
    QCOMPARE(held->toUser->nickname, u"王五"_s);
    QVERIFY(m_f->chat->isCurrentConversation(held->objectId));
}

// After the store drops the contact the card offers adding, and the settings action goes.
void TestContactDetailPage::aDroppedContactOffersAdding()
{
    // A late answer to the card's refresh would store the contact again.
    QVERIFY(openCard(standAlone(u"u-wang"_s, u"王五"_s), {fullContact()}, {}, false));
    QTRY_COMPARE(textOf(u"contactDetailButton"_s), u"发消息"_s);
    QVERIFY(shows(u"appBarIconAction"_s));
    // The settings page deleted the contact: the store drops it and tells the card.
    m_f->contacts->handleContactUpdate({{u"status"_s, u"delete"_s}, {u"toUserId"_s, u"u-wang"_s}});
    QTRY_COMPARE(textOf(u"contactDetailButton"_s), u"添加到通讯录"_s);
    QVERIFY(!shows(u"appBarIconAction"_s));
    QCOMPARE(textOf(u"contactDetailName"_s), u"王五"_s);
    QVERIFY(!shows(u"contactDetailMoreTitle"_s));
}

void TestContactDetailPage::anEmptyAvatarIsInert()
{
    QVERIFY(openCard(standAlone(u"u-plain"_s, u"无头像"_s)));
    controller()->tapAvatar();
    QTest::qWait(300);
    QCOMPARE(m_f->routeNames().constLast(), AppRoutes::contactDetail());

    ContactModel pictured = standAlone(u"u-pic"_s, u"有头像"_s);
    pictured.user.avatar = u"/files/a.png"_s;
    QVERIFY(openCard(pictured));
    controller()->tapAvatar();
    QTRY_COMPARE(m_f->routeNames().constLast(), AppRoutes::avatarPreview());
}

void TestContactDetailPage::screensForLookingAt_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestContactDetailPage::screensForLookingAt()
{
    QFETCH(bool, dark);
    QVERIFY(openCard(standAlone(u"u-wang"_s, u"王五"_s), {fullContact()}));
    // The pages draw with the process theme.
    ThemeProvider::instance().setThemeMode(dark);
    const auto lightAgain = qScopeGuard([] { ThemeProvider::instance().setThemeMode(false); });
    QTRY_COMPARE(textOf(u"contactDetailName"_s), u"老王"_s);
    QTest::qWait(400);
    const QString shots = QDir::temp().filePath(u"brevant-contacts-screens"_s);
    QDir().mkpath(shots);
    QVERIFY(m_f->scene.window()->grabWindow().save(
        QDir(shots).filePath(u"contact-detail-"_s + (dark ? u"dark"_s : u"light"_s) + u".png"_s)));
}

BREVANT_TEST_MAIN(TestContactDetailPage)
#include "tst_contact_detail_page.moc"
