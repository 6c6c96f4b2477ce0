#include "core/models/user_settings.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/app_routes.h"
#include "core/utils/clock.h"
#include "features/contacts/contact_detail_controller.h"
#include "features/contacts/send_friend_request_controller.h"
#include "features/contacts/tag_select_controller.h"
#include "home_session_fixture.h"
#include "page_access.h"
#include "quick_item_lookup.h"
#include "shared/constants/app_theme.h"
#include "snack_bar_recorder.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QDir>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
const QDateTime kRequestFormNow(QDate(2026, 7, 2), QTime(14, 0), Qt::UTC);
// The first page of a run loads and compiles the QML: slow on a busy machine.
constexpr int kRequestFormLoadMs = 30'000;
const QString kRequestFormApplyPath = QString::fromLatin1(FakeContactRoutes::kFriendApplyPath);

// The stranger invited: the server knows them; their card opens with this record.
QJsonObject requestFormStranger()
{
    return {{u"objectId"_s, u"u-zhang"_s},
            {u"nickname"_s, u"张三"_s},
            {u"avatar"_s, QString()},
            {u"phone"_s, u"13700000000"_s}};
}
} // namespace

// The friend-request form on "/send-friend-request", opened from a
// stranger's card over the fake server: the greeting it starts with, what
// "发送" sends (as the server recorded it), the tag chips and the picker,
// what a refusal and a success do to the form, and the page as assistive
// technology reads it.
class TestSendFriendRequestPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void sendsTheTextsAsTyped_data();
    void sendsTheTextsAsTyped();
    void pickedTagsLessARemovedChip();
    void backFromThePickerKeepsTheTags();
    void aRefusedSendKeepsTheForm();
    void everyPressSendsOneRequest();
    void assistiveTechnologyDrivesTheForm();
    void screenForLookingAt();

private:
    // Opens the stranger's card and, through its button, the form.
    bool openForm(bool signedIn = true);
    SendFriendRequestController *form() const;
    NavigatorState *navigator() const { return m_f->rootNavigator(); }
    bool settled() const;
    // Replaces the text of the field `name` by typing.
    void typeInto(const QString &name, const QString &text);
    // Picks `tags` in this order in the picker that "添加标签" opens and confirms them.
    void pickTags(const QStringList &tags);
    QList<QJsonObject> applyBodies() const;

    QTemporaryDir m_settingsDir;
    std::unique_ptr<HomeSessionFixture> m_f;
    std::unique_ptr<SnackBarRecorder> m_snacks;
    QPointer<QQuickItem> m_page;
};

void TestSendFriendRequestPage::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_send_friend_request_page"_s);
    Clock::setNowForTesting([] { return kRequestFormNow; });
}

void TestSendFriendRequestPage::cleanupTestCase()
{
    Clock::setNowForTesting({});
}

void TestSendFriendRequestPage::cleanup()
{
    m_snacks.reset();
    m_f.reset();
}

bool TestSendFriendRequestPage::settled() const
{
    return QTest::qWaitFor([&] { return !navigator()->stackView()->property("busy").toBool(); }, kRequestFormLoadMs);
}

bool TestSendFriendRequestPage::openForm(bool signedIn)
{
    m_f = std::make_unique<HomeSessionFixture>();
    if (!m_f->start()) return false;
    m_f->scene.window()->resize(420, 760);
    m_f->contactRoutes.addUser(requestFormStranger());
    if (signedIn)
        m_f->signIn();
    else
        m_f->startSignedOut();
    m_snacks = std::make_unique<SnackBarRecorder>(m_f->scene.window());

    UserModel stranger = UserModel::fromJson(requestFormStranger());
    ContactModel record = standAloneContact(stranger);
    record.objectId = stranger.objectId;
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::contactDetail(), QVariant::fromValue(record)),
                   m_f->scene.window(), [](const QVariant &) {});
    ContactDetailController *card = nullptr;
    if (!QTest::qWaitFor(
            [&] {
                QQuickItem *top = m_f->homePage();
                card = top ? top->findChild<ContactDetailController *>(u"contactDetailController"_s) : nullptr;
                return card && m_f->routeNames().constLast() == AppRoutes::contactDetail();
            },
            kRequestFormLoadMs) ||
        !settled())
        return false;
    if (card->buttonText() != u"添加到通讯录"_s) return false;
    card->pressButton();
    if (!QTest::qWaitFor([&] { return m_f->routeNames().constLast() == AppRoutes::sendFriendRequest() && form(); },
                         kRequestFormLoadMs) ||
        !settled())
        return false;
    m_page = m_f->homePage();
    return true;
}

SendFriendRequestController *TestSendFriendRequestPage::form() const
{
    QQuickItem *top = m_f->homePage();
    return top ? top->findChild<SendFriendRequestController *>(u"sendFriendRequestController"_s) : nullptr;
}

void TestSendFriendRequestPage::typeInto(const QString &name, const QString &text)
{
    QQuickItem *field = itemNamed(m_page, name);
    QVERIFY(field);
    field->forceActiveFocus();
    QTRY_VERIFY(field->hasActiveFocus());
    QTest::keyClick(m_f->scene.window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_f->scene.window(), Qt::Key_Backspace);
    // Character by character, as a keyboard types them (also Chinese text).
    for (const QChar character : text)
        QTest::sendKeyEvent(QTest::Click, m_f->scene.window(), Qt::Key_unknown, QString(character), Qt::NoModifier);
    QCOMPARE(field->property("text").toString(), text);
}

void TestSendFriendRequestPage::pickTags(const QStringList &tags)
{
    const int depth = navigator()->depth();
    PageAccess::press(itemNamed(m_page, u"friendRequestAddTag"_s));
    QTRY_COMPARE(navigator()->depth(), depth + 1);
    QVERIFY(settled());
    const QPointer<QQuickItem> picker = navigator()->pageAt(depth);
    auto *tagPicker = picker->findChild<TagSelectController *>(u"tagSelectController"_s);
    QVERIFY(tagPicker);
    for (const QString &tag : tags)
        tagPicker->toggleTag(tag);
    tagPicker->complete();
    // The picker's answer reaches the form before the picker is gone.
    QTRY_VERIFY(!picker);
    QVERIFY(settled());
}

QList<QJsonObject> TestSendFriendRequestPage::applyBodies() const
{
    QList<QJsonObject> bodies;
    for (const FakeRequest &request : m_f->server.requestsTo(kRequestFormApplyPath))
        bodies.append(request.json().toObject());
    return bodies;
}

void TestSendFriendRequestPage::sendsTheTextsAsTyped_data()
{
    QTest::addColumn<bool>("signedIn");
    // What is typed into greeting, remark name and memo; a null text: left as it starts.
    QTest::addColumn<QString>("greeting");
    QTest::addColumn<QString>("remarkName");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QJsonObject>("body");

    const auto body = [](const QString &message, const QString &remarkName, const QString &memo) {
        return QJsonObject{{u"toUserId"_s, u"u-zhang"_s},
                           {u"message"_s, message},
                           {u"remarkName"_s, remarkName},
                           {u"memo"_s, memo},
                           {u"tags"_s, QJsonArray()}};
    };
    QTest::newRow("untouched: the nickname's greeting, empty notes")
        << true << QString() << QString() << QString() << body(u"我是李雷"_s, QString(), QString());
    QTest::newRow("signed out: 我是 alone")
        << false << QString() << QString() << QString() << body(u"我是"_s, QString(), QString());
    QTest::newRow("all emptied: empty texts, no tags, nothing checked")
        << true << u""_s << u""_s << u""_s << body(QString(), QString(), QString());
    QTest::newRow("texts trimmed at both ends, inner spaces kept")
        << true << u"  你好 我是同学 "_s << u" 张 三 "_s << u" 高中同学 "_s
        << body(u"你好 我是同学"_s, u"张 三"_s, u"高中同学"_s);
}

// A success closes the form, says so, and shows the card below it again.
void TestSendFriendRequestPage::sendsTheTextsAsTyped()
{
    QFETCH(bool, signedIn);
    QFETCH(QString, greeting);
    QFETCH(QString, remarkName);
    QFETCH(QString, memo);
    QFETCH(QJsonObject, body);
    QVERIFY(openForm(signedIn));
    QCOMPARE(itemNamed(m_page, u"greetingField"_s)->property("text").toString(), signedIn ? u"我是李雷"_s : u"我是"_s);
    if (!greeting.isNull()) typeInto(u"greetingField"_s, greeting);
    if (!remarkName.isNull()) typeInto(u"remarkNameField"_s, remarkName);
    if (!memo.isNull()) typeInto(u"memoField"_s, memo);

    PageAccess::press(itemNamed(m_page, u"bottomActionButton"_s));
    QTRY_COMPARE(applyBodies().size(), 1);
    QCOMPARE(applyBodies().constFirst(), body);
    QTRY_COMPARE(m_f->routeNames().constLast(), AppRoutes::contactDetail());
    QTRY_VERIFY(!m_page);
    QCOMPARE(m_snacks->messages(), QStringList{u"好友请求已发送"_s});
    QCOMPARE(m_snacks->shown().constFirst().color, QColor::fromRgba(AppTheme::kSuccess));
}

// Tags come in the picker's order; a chip's tap removes its tag at once.
void TestSendFriendRequestPage::pickedTagsLessARemovedChip()
{
    QVERIFY(openForm());
    const QStringList catalogue = UserSettings::defaultTags();
    QVERIFY(catalogue.size() >= 3);
    const QStringList picked{catalogue[2], catalogue[0], catalogue[1]};
    pickTags(picked);
    QCOMPARE(form()->tags(), picked);
    QTRY_VERIFY(itemNamed(m_page, u"friendRequestTag_"_s + catalogue[0]));
    PageAccess::press(itemNamed(m_page, u"friendRequestTag_"_s + catalogue[0]));
    QCOMPARE(form()->tags(), (QStringList{catalogue[2], catalogue[1]}));
    QTRY_VERIFY(!itemNamed(m_page, u"friendRequestTag_"_s + catalogue[0]));

    // The picker starts from the chips left and its list replaces them whole.
    pickTags({catalogue[0]});
    QCOMPARE(form()->tags(), (QStringList{catalogue[2], catalogue[1], catalogue[0]}));
    PageAccess::press(itemNamed(m_page, u"friendRequestTag_"_s + catalogue[2]));

    PageAccess::press(itemNamed(m_page, u"bottomActionButton"_s));
    QTRY_COMPARE(applyBodies().size(), 1);
    QCOMPARE(applyBodies().constFirst().value("tags"_L1).toArray(),
             QJsonArray::fromStringList({catalogue[1], catalogue[0]}));
}

// Back from the picker changes nothing: the tags chosen before are sent.
void TestSendFriendRequestPage::backFromThePickerKeepsTheTags()
{
    QVERIFY(openForm());
    const QStringList catalogue = UserSettings::defaultTags();
    pickTags({catalogue[1], catalogue[0]});
    const int depth = navigator()->depth();
    PageAccess::press(itemNamed(m_page, u"friendRequestAddTag"_s));
    QTRY_COMPARE(navigator()->depth(), depth + 1);
    QVERIFY(settled());
    const QPointer<QQuickItem> pickerPage = navigator()->pageAt(depth);
    auto *tagPicker = pickerPage->findChild<TagSelectController *>(u"tagSelectController"_s);
    QCOMPARE(tagPicker->selectedTags(), (QStringList{catalogue[1], catalogue[0]}));
    tagPicker->toggleTag(catalogue[0]);
    CustomNavigator::of().pop();
    // The picker's answer reaches the form before the picker is gone.
    QTRY_VERIFY(!pickerPage);
    QVERIFY(settled());
    QCOMPARE(form()->tags(), (QStringList{catalogue[1], catalogue[0]}));

    PageAccess::press(itemNamed(m_page, u"bottomActionButton"_s));
    QTRY_COMPARE(applyBodies().size(), 1);
    QCOMPARE(applyBodies().constFirst().value("tags"_L1).toArray(),
             QJsonArray::fromStringList({catalogue[1], catalogue[0]}));
}

// A refusal: said so, the form stays with every input for another try.
void TestSendFriendRequestPage::aRefusedSendKeepsTheForm()
{
    QVERIFY(openForm());
    m_f->contactRoutes.setReply(kRequestFormApplyPath, FakeResponse::envelope(500, u"服务器繁忙"_s));
    const QStringList catalogue = UserSettings::defaultTags();
    pickTags({catalogue[0]});
    typeInto(u"greetingField"_s, u"你好"_s);
    typeInto(u"remarkNameField"_s, u"小张"_s);
    typeInto(u"memoField"_s, u"展会认识"_s);

    PageAccess::press(itemNamed(m_page, u"bottomActionButton"_s));
    QTRY_COMPARE(m_snacks->messages(), QStringList{u"发送失败，请重试"_s});
    QCOMPARE(m_snacks->shown().constFirst().color, QColor::fromRgba(AppTheme::kError));
    QCOMPARE(applyBodies().size(), 1);
    QCOMPARE(m_f->routeNames().constLast(), AppRoutes::sendFriendRequest());
    QVERIFY(m_page);
    QCOMPARE(itemNamed(m_page, u"greetingField"_s)->property("text").toString(), u"你好"_s);
    QCOMPARE(itemNamed(m_page, u"remarkNameField"_s)->property("text").toString(), u"小张"_s);
    QCOMPARE(itemNamed(m_page, u"memoField"_s)->property("text").toString(), u"展会认识"_s);
    QCOMPARE(form()->tags(), QStringList{catalogue[0]});

    // The same inputs go again once the server takes them.
    m_f->contactRoutes.clearReply(kRequestFormApplyPath);
    PageAccess::press(itemNamed(m_page, u"bottomActionButton"_s));
    QTRY_COMPARE(applyBodies().size(), 2);
    QCOMPARE(applyBodies().constLast(), applyBodies().constFirst());
    QTRY_COMPARE(m_f->routeNames().constLast(), AppRoutes::contactDetail());
}

// The button stays enabled while a send runs: two presses, two requests.
void TestSendFriendRequestPage::everyPressSendsOneRequest()
{
    QVERIFY(openForm());
    FakeResponse late = FakeResponse::envelope(500, u"服务器繁忙"_s);
    late.delay = std::chrono::milliseconds(800);
    m_f->contactRoutes.setReply(kRequestFormApplyPath, late);
    QQuickItem *button = itemNamed(m_page, u"bottomActionButton"_s);
    PageAccess::press(button);
    QTRY_COMPARE(applyBodies().size(), 1);
    QVERIFY(button->isEnabled());
    PageAccess::press(button);
    QTRY_COMPARE(applyBodies().size(), 2);
    QTRY_COMPARE(m_snacks->messages(), (QStringList{u"发送失败，请重试"_s, u"发送失败，请重试"_s}));
}

// What a screen reader finds: the header, the fields and sections by their
// labels, the chips by what they do, "发送".
void TestSendFriendRequestPage::assistiveTechnologyDrivesTheForm()
{
    QVERIFY(openForm());
    const QStringList catalogue = UserSettings::defaultTags();
    pickTags({catalogue[0]});
    for (const QString &name : {u"申请添加朋友"_s, u"头像"_s, u"张三"_s, u"13700000000"_s, u"打招呼内容"_s, u"备注名"_s,
                                u"备忘"_s, u"标签"_s, u"添加标签"_s, u"移除标签 "_s + catalogue[0], u"发送"_s})
        QVERIFY2(PageAccess::names(m_f->scene.window(), name), qPrintable(name));
    // Tab leaves the memo for the chips instead of typing a tab into it.
    QQuickItem *memo = itemNamed(m_page, u"memoField"_s);
    memo->forceActiveFocus();
    QTRY_VERIFY(memo->hasActiveFocus());
    QTest::keyClick(m_f->scene.window(), Qt::Key_Tab);
    QTRY_VERIFY(itemNamed(m_page, u"friendRequestTag_"_s + catalogue[0])->hasActiveFocus());
    QCOMPARE(memo->property("text").toString(), QString());
}

void TestSendFriendRequestPage::screenForLookingAt()
{
    QVERIFY(openForm());
    const QStringList catalogue = UserSettings::defaultTags();
    pickTags({catalogue[0], catalogue[1], catalogue[2]});
    typeInto(u"remarkNameField"_s, u"小张"_s);
    typeInto(u"memoField"_s, u"展会上认识，做供应链"_s);
    QTest::qWait(400);
    const QString shots = QDir::temp().filePath(u"brevant-contacts-screens"_s);
    QDir().mkpath(shots);
    QVERIFY(m_f->scene.window()->grabWindow().save(QDir(shots).filePath(u"send-friend-request.png"_s)));
}

BREVANT_TEST_MAIN(TestSendFriendRequestPage)
#include "tst_send_friend_request_page.moc"
