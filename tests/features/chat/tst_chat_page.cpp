/*
 * Drives the chat screen end to end: a real store, transport and navigator run against a fake
 * server held by one fixture, and the tests check what the screen shows and how many requests
 * reached that server. Each test gets a fresh signed-in fixture from init(), puts conversations
 * into the server's model through addPeerChat() or addGroup(), loads them into the store, then
 * pushes the route with openPage(). The page is observed through its state object and controller,
 * both reached from m_page, so those accessors are usable only while a page stands. Much of the
 * work is asynchronous: expected changes are polled for with the QTRY macros, while "nothing
 * happened" is checked by waiting a moment and comparing request counts with a baseline taken
 * earlier.
 */
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/providers/theme_provider.h"
#include "core/routes/app_routes.h"
#include "core/utils/conversation_ids.h"
#include "fake_chat_routes.h"
#include "fake_message_exchange.h"
#include "features/chat/chat_page_controller.h"
#include "features/chat/chat_page_state.h"
#include "features/chat/chat_provider.h"
#include "features/chat/reversed_list_scroll.h"
#include "features/contacts/contact_provider.h"
#include "home_session_fixture.h"
#include "navigator_scene.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "recording_call_state_provider.h"
#include "run_task.h"
#include "session_fixture.h"
#include "snack_bar_recorder.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QMimeData>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Fixed base for server timestamps and for the replaced clock in the resume test, so results do
// not depend on when or in which time zone the tests run.
const QDateTime kPageTime(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC);

QString pageSelfId()
{
    return SessionFixture::liLei().objectId;
}

// The id under which the store and the server keep the one-to-one chat's messages, derived from
// the two user ids. It is not the record id "c-page", which addPeerChat() uses for the
// conversation record itself.
QString pagePeerChatId()
{
    return getSingleConversationInfoId(pageSelfId(), u"u-han"_s);
}

// Serves both as the conversation's peer and as the user record the contact routes answer with, so
// the nickname is the same from either source.
QJsonObject hanAccountRecord()
{
    return {{u"objectId"_s, u"u-han"_s}, {u"nickname"_s, u"韩梅梅"_s}, {u"avatar"_s, QString()}};
}
} // namespace

// The chat screen pushed on "/chat" over the fake server: what it opens from
// its route, its title and action, the group-call banner, the refresh when the
// app comes back, paging, the store's text streams and its end.
class TestChatPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void routeArguments_data();
    void routeArguments();
    void reopeningTheSameConversationLoadsNothing();
    void titles_data();
    void titles();
    void closedGroupLoadsItsMessagesOnly();
    void backgroundColours_data();
    void backgroundColours();
    void callBannerShowsTheLatestAnswer();
    void aConferenceThatEndedKeepsTheBannerAway();
    void joiningTheCall_data();
    void joiningTheCall();
    void resumeRefreshIsThrottled();
    void scrollingUpAsksForOlderMessages();
    void reachingTheNewestEndHidesTheNewMessagesButton();
    void pastingFilesInTheInputAsksAboutThem();
    void theEmojiButtonInsertsIntoTheInput();
    void filesDroppedOntoTheScreenAreOffered();
    void tapsInTheBottomAreaKeepTheFocus();
    void storeTextStreams();
    void leavingResetsTheOpenConversation();
    void screensForLookingAt_data();
    void screensForLookingAt();

private:
    // A one-to-one chat with Han Meimei holding `count` messages.
    ConversationModel addPeerChat(int count = 3, const QString &ownName = {});
    // A group of the user, Han Meimei and Wei Hua; its conversation.
    ConversationModel addGroup(const QString &name = u"读书会"_s, int messages = 0);
    // `conversationId` is the id inside the conversation's `info`, the same one the store is asked
    // for messages with.
    void addMessages(const QString &conversationId, int count);
    // Pushes "/chat" with `arguments`; the page once it stands.
    QQuickItem *openPage(const QVariant &arguments);
    // Looked up anew on each call and dereferences m_page, so a page must be open. controller()
    // adds no check of its own; call both only after openPage() has returned non-null.
    ChatPageState *state() const { return m_page->findChild<ChatPageState *>(u"chatPageState"_s); }
    ChatPageController *controller() const { return state()->controller(); }
    // Counts the requests to this path that the current fixture's server has recorded. Signing in
    // and loading conversations may already have added some, so tests compare against a baseline
    // unless they expect none at all.
    qsizetype requests(const char *path) const { return m_f->server.requestsTo(QString::fromLatin1(path)).size(); }
    void settle();
    void click(QQuickItem *item);

    // A member rather than a local, because the directory is deleted with the object and the
    // preferences in it are needed for the whole run.
    QTemporaryDir m_settingsDir;
    // Owns the server, transport, store, call state and scene of one test. The helpers below are
    // built on parts of it and must be destroyed first.
    std::unique_ptr<HomeSessionFixture> m_f;
    FakeUserRoutes::IssuedSession m_issued;
    std::unique_ptr<FakeMessageExchange> m_exchange;
    std::unique_ptr<SnackBarRecorder> m_snacks;
    // Not owned: m_f->callState holds the object. Valid from init() until m_f is reset.
    RecordingCallStateProvider *m_calls = nullptr;
    // A QPointer, so it turns null by itself when the navigator destroys the page;
    // leavingResetsTheOpenConversation() waits for exactly that.
    QPointer<QQuickItem> m_page;
};

void TestChatPage::initTestCase()
{
    // The theme singleton reads the process preferences: keep them out of the user's file.
    useTestSettings(m_settingsDir.path(), u"tst_chat_page"_s);
}

// Builds the signed-in world in dependency order: fixture and providers, session, communication
// facade, listeners, then the connection. A QVERIFY that fails here makes Qt Test skip the test
// function, so no test runs on a half-built fixture.
void TestChatPage::init()
{
    m_f = std::make_unique<HomeSessionFixture>();
    auto calls = std::make_unique<RecordingCallStateProvider>(
        CallStateProviderServices{.communication = nullptr, .transport = nullptr, .showMainWindow = [] {}});
    // Taken before the move, since `calls` is empty afterwards. Tests use this pointer to emit
    // call signals and to read which conferences were joined.
    m_calls = calls.get();
    m_f->callState = std::move(calls);
    QVERIFY(m_f->start());
    m_f->chat = std::make_unique<ChatProvider>(m_f->conversationApi, m_f->messageApi, ChatProviderTimings{},
                                               m_f->transport.get());
    m_f->contacts = std::make_unique<ContactProvider>(m_f->contactApi);
    m_issued = m_f->signIn();
    m_exchange = std::make_unique<FakeMessageExchange>(m_f->endpoint, m_f->chatRoutes);
    runTask(
        m_f->facade->initialize(m_issued.session.token, QString(), m_issued.session.userId, m_issued.session.userId));
    // The service and the message listeners are in place before the transport connects, so nothing
    // the server pushes on connection can arrive ahead of them.
    m_f->chat->setCommunicationService(*m_f->facade);
    m_f->chat->initMessageListeners();
    runTask(m_f->transport->connect(m_issued.session.token, m_issued.session.userId));
    QVERIFY(m_f->transport->isConnected());
    // The two other members of the groups that addGroup() creates. Han is also the sender of the
    // prepared messages and the peer of the one-to-one chat.
    m_f->session.session.routes.addAccount(
        {.objectId = u"u-han"_s, .account = u"han"_s, .password = u"Pass-2024"_s, .nickname = u"韩梅梅"_s});
    m_f->session.session.routes.addAccount(
        {.objectId = u"u-wei"_s, .account = u"wei"_s, .password = u"Pass-2024"_s, .nickname = u"魏华"_s});
    m_f->contactRoutes.addUser(hanAccountRecord());
    m_snacks = std::make_unique<SnackBarRecorder>(m_f->scene.window());
}

// Tears down in reverse: the recorder watches the fixture's window and the exchange uses its
// endpoint and routes, so both go before m_f. m_calls is cleared last because its object dies with
// m_f.
void TestChatPage::cleanup()
{
    m_snacks.reset();
    m_exchange.reset();
    m_f.reset();
    m_calls = nullptr;
}

// Lets bindings and layout catch up by waiting up to two seconds for a frame. A QVERIFY in a
// helper returns only from the helper: a timeout marks the test as failed, but the caller carries
// on.
void TestChatPage::settle()
{
    QVERIFY(QmlScene::waitForFrame(m_f->scene.window(), 2000));
}

// Writes text messages from Han straight into the server's model, one minute apart, so the highest
// index is the newest. With count 3 they are 第0条 at 09:00, 第1条 at 09:01 and 第2条 at 09:02. The
// store learns of them only when it loads.
void TestChatPage::addMessages(const QString &conversationId, int count)
{
    for (int i = 0; i < count; ++i)
        m_f->chatRoutes.model().addMessage(
            {{u"conversationId"_s, conversationId},
             {u"userId"_s, u"u-han"_s},
             {u"content"_s, QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"第%1条"_s.arg(i)}}},
             {u"createdAt"_s, IsoDateTime::fromDateTime(kPageTime.addSecs(60 * i)).toString()}});
}

// Puts the chat on the server, then loads it through the store, so the returned model has gone
// through the real parsing. `ownName` is written only when given; without it the peer's nickname
// is the name left for the title.
ConversationModel TestChatPage::addPeerChat(int count, const QString &ownName)
{
    QJsonObject record = FakeChatRoutes::conversationRecord(u"c-page"_s, pagePeerChatId(), kPageTime);
    record.insert(u"type"_s, u"single"_s);
    if (!ownName.isEmpty()) record.insert(u"name"_s, ownName);
    // value() returns a copy of the nested object, which is why the changed `info` has to be
    // inserted again below. Its name is removed so that it cannot supply a title of its own.
    QJsonObject info = record.value("info"_L1).toObject();
    info.insert(u"type"_s, u"single"_s);
    info.insert(u"members"_s, QJsonArray{pageSelfId(), u"u-han"_s});
    info.remove(u"name"_s);
    record.insert(u"info"_s, info);
    record.insert(u"toUser"_s, hanAccountRecord());
    m_f->chatRoutes.addConversation(record);
    addMessages(pagePeerChatId(), count);
    runTask(m_f->chat->loadConversations());
    const std::optional<ConversationModel> conversation = m_f->chat->getConversation(pagePeerChatId());
    // A helper that returns a value cannot use QVERIFY, which expands to a plain return; a failed
    // setup therefore aborts the whole run.
    if (!conversation) qFatal("the chat did not load");
    return *conversation;
}

// The server's model assigns the group's id, so it is read back from the created record before
// messages can be attached to it. With the user added, the group has three members, the 3 expected
// in the titles.
ConversationModel TestChatPage::addGroup(const QString &name, int messages)
{
    const QJsonObject created = m_f->chatRoutes.model().createGroup(pageSelfId(), {u"u-han"_s, u"u-wei"_s}, name);
    const QString id = created.value("info"_L1).toObject().value("objectId"_L1).toString();
    addMessages(id, messages);
    runTask(m_f->chat->loadConversations());
    const std::optional<ConversationModel> conversation = m_f->chat->getConversation(id);
    if (!conversation) qFatal("the group did not load");
    return *conversation;
}

// Pushes the route and waits in two stages of up to five seconds each (500 tries of 10 ms): first
// for the stack to grow by one, then for the transition to end. Returns null if no page or no page
// state turns up, so callers wrap it in QVERIFY.
QQuickItem *TestChatPage::openPage(const QVariant &arguments)
{
    NavigatorState *navigator = m_f->rootNavigator();
    const int depth = navigator->depth();
    // The push is started and not awaited: its result is dropped by the empty callback, and the
    // navigator's depth tells when the page has arrived.
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::chat(), arguments), this, [](const QVariant &) {});
    for (int tries = 0; tries < 500 && navigator->depth() != depth + 1; ++tries)
        QTest::qWait(10);
    if (navigator->depth() != depth + 1) return nullptr;
    // Clicks and focus checks need the page in its final place, so the stack's transition is
    // waited out before the page is handed over.
    for (int tries = 0; tries < 500 && navigator->stackView()->property("busy").toBool(); ++tries)
        QTest::qWait(10);
    m_page = navigator->pageAt(navigator->depth() - 1);
    if (!m_page || !state()) return nullptr;
    return m_page;
}

// Sends a real click at the item's centre in window coordinates; for an item of 100 by 40 that is
// its local point (50, 20). The window decides who gets it, so anything lying on top takes the
// click instead, and sheets and dialogs must have finished moving in.
void TestChatPage::click(QQuickItem *item)
{
    QVERIFY(item);
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

void TestChatPage::routeArguments_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("opens");

    QTest::newRow("a conversation") << u"model"_s << true;
    QTest::newRow("a map without droppedFiles") << u"map"_s << true;
    QTest::newRow("a map with droppedFiles null") << u"mapNull"_s << true;
    // The page is pushed in this case too; `opens` says whether a conversation is opened in it.
    QTest::newRow("something else") << u"text"_s << false;
}

void TestChatPage::routeArguments()
{
    QFETCH(QString, form);
    QFETCH(bool, opens);
    const ConversationModel chat = addPeerChat();
    // Taken after the chat is set up, so only loads caused by the page count.
    const qsizetype loadsBefore = requests(FakeChatRoutes::kLoadListPath);
    QVariant arguments;
    if (form == "model"_L1) arguments = QVariant::fromValue(chat);
    if (form == "map"_L1) arguments = QVariantMap{{u"conversation"_s, QVariant::fromValue(chat)}};
    if (form == "mapNull"_L1)
        arguments = QVariantMap{{u"conversation"_s, QVariant::fromValue(chat)}, {u"droppedFiles"_s, QVariant()}};
    // The text is the id of a record that does exist on the server, which shows that an id alone
    // is not enough to open a conversation.
    if (form == "text"_L1) arguments = u"c-page"_s;
    QVERIFY(openPage(arguments));
    if (opens) {
        QTRY_COMPARE(state()->title(), u"韩梅梅"_s);
        QTRY_VERIFY(requests(FakeChatRoutes::kLoadListPath) > loadsBefore);
        QTRY_COMPARE(m_f->chat->messages(pagePeerChatId()).size(), 3);
        QCOMPARE(controller()->conversationId(), pagePeerChatId());
        // Nothing dropped: nothing offered.
        QTest::qWait(50);
        QVERIFY(!itemNamed(m_f->scene.window()->contentItem(), u"sendFilesDialog"_s));
    } else {
        QCOMPARE(state()->title(), u"聊天"_s);
        // Gives an unwanted load time to reach the server; without the wait the comparison would
        // pass before one could be sent.
        QTest::qWait(100);
        QCOMPARE(requests(FakeChatRoutes::kLoadListPath), loadsBefore);
        QVERIFY(!state()->showsMoreAction());
    }
}

void TestChatPage::reopeningTheSameConversationLoadsNothing()
{
    const ConversationModel group = addGroup(u"读书会"_s, 3);
    QVERIFY(openPage(QVariant::fromValue(group)));
    QTRY_COMPARE(m_f->chat->messages(group.info.objectId).size(), 3);
    // Opening a group also asks for its members and its active call. Those requests must be in
    // before the baselines are taken, or they would be mistaken for the work of the second
    // opening.
    QTest::qWait(100);
    const qsizetype loads = requests(FakeChatRoutes::kLoadListPath);
    const qsizetype members = requests(FakeChatRoutes::kGetMembersPath);
    const qsizetype calls = requests(FakeChatRoutes::kActiveCallPath);

    // The field lost the focus; a new window size runs the opening steps again.
    QQuickItem *field = state()->textField();
    QVERIFY(field);
    field->setFocus(false);
    m_f->scene.window()->resize(m_f->scene.window()->width() + 20, m_f->scene.window()->height());
    state()->reopen();
    // The returned focus is the sign that the opening steps really ran again; otherwise the
    // unchanged counts below would prove nothing.
    QTRY_VERIFY(field->hasActiveFocus());
    QTest::qWait(100);
    QCOMPARE(requests(FakeChatRoutes::kLoadListPath), loads);
    QCOMPARE(requests(FakeChatRoutes::kGetMembersPath), members);
    QCOMPARE(requests(FakeChatRoutes::kActiveCallPath), calls);
}

void TestChatPage::titles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("moreAction");

    QTest::newRow("the peer's nickname") << u"single"_s << u"韩梅梅"_s << true;
    QTest::newRow("the conversation's own name") << u"singleNamed"_s << u"梅梅同学"_s << true;
    // This chat also has its own name, 梅梅同学, and the peer's nickname, so the row checks the whole
    // order: remark, then own name, then nickname.
    QTest::newRow("the contact's remark wins") << u"singleRemark"_s << u"老同桌"_s << true;
    QTest::newRow("a group with its loaded members") << u"group"_s << u"读书会(3)"_s << true;
    // The member request is answered with an empty list and the title still says 3, so the number
    // has to come from the conversation and not from the store's loaded members.
    QTest::newRow("a group whose members did not load") << u"groupNoMembers"_s << u"读书会(3)"_s << true;
    QTest::newRow("file transfer") << u"file"_s << u"文件传输助手"_s << false;
}

void TestChatPage::titles()
{
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(bool, moreAction);
    ConversationModel conversation;
    if (kind.startsWith("single"_L1)) {
        if (kind == "singleRemark"_L1) {
            QJsonObject contact = FakeContactRoutes::contactRecord(u"k-han"_s, u"u-han"_s, u"韩梅梅"_s,
                                                                   IsoDateTime::fromDateTime(kPageTime).toString());
            contact.insert(u"remarkName"_s, u"老同桌"_s);
            m_f->contactRoutes.addContact(contact);
        }
        conversation =
            addPeerChat(3, kind == "singleRemark"_L1 || kind == "singleNamed"_L1 ? u"梅梅同学"_s : QString());
    } else if (kind.startsWith("group"_L1)) {
        // The empty reply is set before the page opens, because the page's first member request
        // must already receive it.
        if (kind == "groupNoMembers"_L1)
            m_f->chatRoutes.setReply(QString::fromLatin1(FakeChatRoutes::kGetMembersPath),
                                     FakeResponse::envelope(200, u"success"_s, QJsonArray()));
        conversation = addGroup();
    } else {
        // The file transfer chat has the user as its only member and is told apart by its type,
        // which is set on the record and on `info` alike.
        const QString id = getFileConversationId(pageSelfId());
        QJsonObject record = FakeChatRoutes::conversationRecord(u"c-file"_s, id, kPageTime);
        record.insert(u"type"_s, u"file"_s);
        QJsonObject info = record.value("info"_L1).toObject();
        info.insert(u"type"_s, u"file"_s);
        info.insert(u"members"_s, QJsonArray{pageSelfId()});
        record.insert(u"info"_s, info);
        m_f->chatRoutes.addConversation(record);
        runTask(m_f->chat->loadConversations());
        conversation = *m_f->chat->getConversation(id);
    }
    QVERIFY(openPage(QVariant::fromValue(conversation)));
    // Polled because the remark or the members may arrive after the page stands. Once the title is
    // right, the app bar must agree at once, so that check does not retry.
    QTRY_COMPARE(state()->title(), title);
    QCOMPARE(state()->showsMoreAction(), moreAction);
    QCOMPARE(itemNamed(m_page, u"chatAppBar"_s)->property("title").toString(), title);
    // Confirms the premise of this row: the store holds no members for the group although its
    // title shows a count.
    if (kind == "groupNoMembers"_L1) QCOMPARE(m_f->chat->membersOf(conversation.info.objectId).size(), 0);
}

void TestChatPage::closedGroupLoadsItsMessagesOnly()
{
    ConversationModel group = addGroup(u"读书会"_s, 2);
    // The server would report a running call if asked, so a missing banner shows that the page did
    // not ask and not merely that there was no call.
    m_f->chatRoutes.model().setActiveCall(group.info.objectId,
                                          {{u"sessionId"_s, u"s-1"_s}, {u"conversationId"_s, group.info.objectId}});
    m_f->chatRoutes.model().dismiss(pageSelfId(), group.info.objectId);
    // A load asked for while another runs (the provider's own refresh, on a
    // busy machine) is skipped: ask until the dismissal is in.
    const QString groupId = group.info.objectId;
    QTRY_VERIFY([&] {
        runTask(m_f->chat->loadConversations());
        return m_f->chat->getConversation(groupId)->info.status == u"dismissed"_s;
    }());
    group = *m_f->chat->getConversation(groupId);
    const qsizetype details = requests(FakeChatRoutes::kConversationGetPath);
    QVERIFY(openPage(QVariant::fromValue(group)));
    QTRY_COMPARE(m_f->chat->messages(group.info.objectId).size(), 2);
    QTest::qWait(100);
    QCOMPARE(requests(FakeChatRoutes::kConversationGetPath), details);
    // Compared with zero and not a baseline: the fixture is new and no page has been open before
    // in this test.
    QCOMPARE(requests(FakeChatRoutes::kActiveCallPath), 0);
    QVERIFY(!state()->showsMoreAction());
    QVERIFY(!state()->showsCallBanner());
}

void TestChatPage::backgroundColours_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");

    // A colour that none of the valid rows produces, so falling back cannot be confused with a
    // parsed value.
    const QColor fallback(u"#123456"_s);
    QTest::newRow("0x ARGB") << u"0xFF00FF00"_s << QColor(0, 255, 0);
    // Alpha comes first: 80 is the alpha 128, FF the red 255, and green and blue are 0. QColor's
    // constructor takes alpha last.
    QTest::newRow("0x half transparent") << u"0x80FF0000"_s << QColor(255, 0, 0, 128);
    QTest::newRow("#RRGGBB opaque") << u"#336699"_s << QColor(0x33, 0x66, 0x99);
    QTest::newRow("#AARRGGBB") << u"#80336699"_s << QColor(0x33, 0x66, 0x99, 0x80);
    // QColor itself accepts names and the #RGB form, so this row and the next one pin down that
    // the parser is stricter than QColor.
    QTest::newRow("a colour name") << u"red"_s << fallback;
    QTest::newRow("#RGB") << u"#369"_s << fallback;
    QTest::newRow("not hexadecimal") << u"#zz6699"_s << fallback;
    QTest::newRow("0x alone") << u"0x"_s << fallback;
    QTest::newRow("empty") << QString() << fallback;
}

void TestChatPage::backgroundColours()
{
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    // Compares the packed 8-bit ARGB values, so that how a QColor stores its components internally
    // does not matter.
    QCOMPARE(ChatPageState::parseBackgroundColor(text, QColor(u"#123456"_s)).rgba(), colour.rgba());
}

void TestChatPage::callBannerShowsTheLatestAnswer()
{
    const ConversationModel group = addGroup();
    const QString id = group.info.objectId;
    m_f->chatRoutes.model().setActiveCall(id, {{u"sessionId"_s, u"s-1"_s}, {u"conversationId"_s, id}});
    QVERIFY(openPage(QVariant::fromValue(group)));
    // Set once the page exists, since the timings belong to its state. 300 ms is short enough to
    // wait for, yet leaves room to change the server's answer between the immediate lookups and
    // the recheck.
    state()->setTimings({.callRecheckDelay = 300ms});
    QTRY_VERIFY(state()->showsCallBanner());
    // The active call has no `callType` yet, and the banner then speaks of a voice call.
    QCOMPARE(state()->callBannerText(), u"语音通话进行中"_s);
    QTRY_VERIFY(itemNamed(m_page, u"callBanner"_s)->isVisible());

    // A call event: looked up at once and again after the wait; meanwhile the call became a video call.
    const qsizetype before = requests(FakeChatRoutes::kActiveCallPath);
    // Two events cause two immediate lookups but share one recheck, which makes three requests; a
    // fourth would mean that the first event's recheck had not been replaced.
    emit m_calls->sessionStream(std::nullopt);
    emit m_calls->sessionStream(std::nullopt);
    QTRY_COMPARE(requests(FakeChatRoutes::kActiveCallPath), before + 2);
    m_f->chatRoutes.model().setActiveCall(
        id, {{u"sessionId"_s, u"s-1"_s}, {u"conversationId"_s, id}, {u"callType"_s, u"video"_s}});
    // Only the latest of the two rechecks runs.
    QTRY_COMPARE(requests(FakeChatRoutes::kActiveCallPath), before + 3);
    QTRY_COMPARE(state()->callBannerText(), u"视频通话进行中"_s);
    // Longer than the 300 ms delay, so a second recheck would have shown up by now.
    QTest::qWait(400);
    QCOMPARE(requests(FakeChatRoutes::kActiveCallPath), before + 3);
    QVERIFY(state()->showsCallBanner());
}

void TestChatPage::aConferenceThatEndedKeepsTheBannerAway()
{
    const ConversationModel group = addGroup();
    const QString id = group.info.objectId;
    m_f->chatRoutes.model().setActiveCall(id, {{u"sessionId"_s, u"s-1"_s}, {u"conversationId"_s, id}});
    QVERIFY(openPage(QVariant::fromValue(group)));
    state()->setTimings({.callRecheckDelay = 200ms});
    QTRY_VERIFY(state()->showsCallBanner());

    // A call event schedules a recheck; the conference ends before it runs, the server not yet knowing.
    emit m_calls->sessionStream(std::nullopt);
    // The end of another group's conference must leave this banner alone; only the matching id
    // removes it.
    emit m_calls->conferenceEndedStream(u"another-group"_s);
    QVERIFY(state()->showsCallBanner());
    emit m_calls->conferenceEndedStream(id);
    // No retry: the banner has to be gone by the time the emit returns, without a lookup in
    // between.
    QVERIFY(!state()->showsCallBanner());
    // Twice the recheck delay. The recheck scheduled earlier falls into this time, and the server
    // still reports the call, so only the page's memory of the end keeps the banner hidden.
    QTest::qWait(400);
    QVERIFY(!state()->showsCallBanner());
    // Later call events do not bring it back.
    emit m_calls->sessionStream(std::nullopt);
    QTest::qWait(400);
    QVERIFY(!state()->showsCallBanner());
}

void TestChatPage::joiningTheCall_data()
{
    QTest::addColumn<QString>("failure");

    // An empty `failure` stands for a join that succeeds.
    QTest::newRow("joined: the banner goes") << QString();
    QTest::newRow("refused: it stays and says why") << u"通话已结束"_s;
}

void TestChatPage::joiningTheCall()
{
    QFETCH(QString, failure);
    const ConversationModel group = addGroup();
    const QString id = group.info.objectId;
    m_f->chatRoutes.model().setActiveCall(id, {{u"sessionId"_s, u"s-1"_s}, {u"conversationId"_s, id}});
    if (!failure.isEmpty()) m_calls->joinFailure = failure;
    QVERIFY(openPage(QVariant::fromValue(group)));
    QTRY_VERIFY(state()->showsCallBanner());
    QQuickItem *join = itemNamed(m_page, u"joinCallButton"_s);
    QVERIFY(join);
    QCOMPARE(join->property("text").toString(), u"加入"_s);

    // Run directly and to its end instead of clicking the button, so the checks below see the
    // final outcome without polling.
    runTask(state()->joinActiveCallTask());

    QCOMPARE(m_calls->joinedConferences, QStringList{id});
    QCOMPARE(state()->showsCallBanner(), !failure.isEmpty());
    // The joining flag must be cleared after a refusal as well as after a success.
    QVERIFY(!state()->isJoiningCall());
    QCOMPARE(m_snacks->messages(), failure.isEmpty() ? QStringList() : QStringList{u"加入会议失败："_s + failure});
}

void TestChatPage::resumeRefreshIsThrottled()
{
    const ConversationModel chat = addPeerChat();
    QVERIFY(openPage(QVariant::fromValue(chat)));
    QTRY_COMPARE(m_f->chat->messages(pagePeerChatId()).size(), 3);
    QTest::qWait(100);
    QDateTime now = kPageTime;
    // The page asks this clock for the time, so moving `now` stands in for waiting and makes the
    // limits exact to the millisecond.
    state()->setClock([&now] { return now; });
    const qsizetype before = requests(FakeChatRoutes::kLoadListPath);

    runTask(state()->refreshOnResume());
    QCOMPARE(requests(FakeChatRoutes::kLoadListPath), before + 1);
    // The refresh is over at this point, and automatic scrolling must not stay suppressed after
    // it.
    QVERIFY(!controller()->suppressAutoScroll());
    // 1 s later, and 2.9 s after the refresh (two whole seconds): skipped.
    now = now.addSecs(1);
    runTask(state()->refreshOnResume());
    QCOMPARE(requests(FakeChatRoutes::kLoadListPath), before + 1);
    now = now.addMSecs(1900);
    runTask(state()->refreshOnResume());
    QCOMPARE(requests(FakeChatRoutes::kLoadListPath), before + 1);
    // 3 s after it: refreshed, and the next waits from then.
    now = now.addMSecs(100);
    runTask(state()->refreshOnResume());
    QCOMPARE(requests(FakeChatRoutes::kLoadListPath), before + 2);
    // Four seconds after the first refresh but only one after the second. If the wait were still
    // counted from the first, this call would load.
    now = now.addSecs(1);
    runTask(state()->refreshOnResume());
    QCOMPARE(requests(FakeChatRoutes::kLoadListPath), before + 2);
}

void TestChatPage::scrollingUpAsksForOlderMessages()
{
    // Sixty messages make three pages of 20. After the second page there are still 20 left on the
    // server, so the quiet at the end of the test cannot come from having nothing more to load.
    const ConversationModel chat = addPeerChat(60);
    // Opened as the conversation list opens it.
    m_f->chat->setCurrentConversation(chat);
    QVERIFY(openPage(QVariant::fromValue(chat)));
    QTRY_COMPARE(m_f->chat->messages(pagePeerChatId()).size(), 20);
    QQuickItem *list = controller()->messageList();
    QVERIFY(list);
    // Jumps only make sense once the content is taller than the viewport.
    QTRY_VERIFY(list->property("contentHeight").toReal() > list->height());
    settle();
    const qsizetype before = requests(FakeChatRoutes::kLoadListPath);

    // Toward the oldest message: nothing while farther than the threshold
    // (half the viewport, at least 300 px), then one page more.
    const qreal end = ReversedListScroll::maxExtent(list);
    // Mirrors the page's own rule, with an upper limit of 600: a list 500 high gives 300, one 800
    // high gives 400, one 1400 high gives 600. Both must change together.
    const qreal threshold = std::clamp(list->height() / 2, 300.0, 600.0);
    // Leaves room for the first jump, which must land well away from the newest end and still
    // short of the threshold.
    QVERIFY(end > threshold + 100);
    // Offsets count from the newest message, so this stops at threshold + 50 px from the oldest
    // end. The next jump stops at threshold - 10 px and crosses the limit.
    ReversedListScroll::jumpTo(list, end - threshold - 50);
    settle();
    QCOMPARE(requests(FakeChatRoutes::kLoadListPath), before);
    ReversedListScroll::jumpTo(list, end - threshold + 10);
    QTRY_COMPARE(requests(FakeChatRoutes::kLoadListPath), before + 1);
    QTRY_COMPARE(m_f->chat->messages(pagePeerChatId()).size(), 40);
    settle();

    // Back toward the newest: nothing more is asked for.
    const qsizetype after = requests(FakeChatRoutes::kLoadListPath);
    // Read again because the list has just grown by a page. Smaller offsets lie nearer to the
    // newest message, so the two jumps below move away from the loading edge.
    const qreal offset = ReversedListScroll::offset(list).value_or(0);
    ReversedListScroll::jumpTo(list, offset - 100);
    settle();
    ReversedListScroll::jumpTo(list, offset - 200);
    settle();
    QTest::qWait(100);
    QCOMPARE(requests(FakeChatRoutes::kLoadListPath), after);
}

void TestChatPage::reachingTheNewestEndHidesTheNewMessagesButton()
{
    const ConversationModel chat = addPeerChat(20);
    m_f->chat->setCurrentConversation(chat);
    QVERIFY(openPage(QVariant::fromValue(chat)));
    QTRY_COMPARE(m_f->chat->messages(pagePeerChatId()).size(), 20);
    QQuickItem *list = controller()->messageList();
    // The jump to 300 needs at least that much to scroll; otherwise the list would stay near the
    // newest end and the arriving messages would not count as unseen.
    QTRY_VERIFY(ReversedListScroll::maxExtent(list) > 300);
    settle();
    // Reading older messages when two new ones come.
    ReversedListScroll::jumpTo(list, 300);
    settle();
    m_exchange->deliver(u"u-han"_s, pagePeerChatId(), {{u"type"_s, u"text"_s}, {u"text"_s, u"新的一条"_s}});
    m_exchange->deliver(u"u-han"_s, pagePeerChatId(), {{u"type"_s, u"text"_s}, {u"text"_s, u"又一条"_s}});
    QTRY_COMPARE(controller()->newMessageCount(), 2);
    QVERIFY(controller()->showScrollToBottom());
    QQuickItem *button = itemNamed(m_page, u"scrollButton"_s);
    QTRY_VERIFY(button && button->isVisible());

    // Back at the newest end by hand: the button goes, the count with it.
    ReversedListScroll::jumpTo(list, 0);
    QTRY_VERIFY(!controller()->showScrollToBottom());
    // The count is cleared together with the flag, so it needs no retry once the flag is down.
    QCOMPARE(controller()->newMessageCount(), 0);
    QTRY_VERIFY(!button->isVisible());
}

// The screen's own input: Ctrl+V with files on the clipboard asks before
// sending and leaves the text as it was; → repeats the last character.
void TestChatPage::pastingFilesInTheInputAsksAboutThem()
{
    const ConversationModel chat = addPeerChat();
    QVERIFY(openPage(QVariant::fromValue(chat)));
    QTRY_COMPARE(state()->title(), u"韩梅梅"_s);
    QQuickItem *field = state()->textField();
    QTRY_VERIFY(field->hasActiveFocus());
    field->setProperty("text", u"草稿"_s);
    field->setProperty("cursorPosition", 2);
    QTemporaryDir folder;
    QStringList paths;
    for (const QString &name : {u"a.txt"_s, u"b.txt"_s}) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        paths.append(file.fileName());
    }
    // The clipboard takes ownership of the data, so it is allocated here and not deleted.
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(paths.at(0)), QUrl::fromLocalFile(paths.at(1))});
    // The paths are offered as text too. An ordinary paste would insert them, so the unchanged
    // draft shows that the files were noticed first.
    data->setText(paths.join(u' '));
    QGuiApplication::clipboard()->setMimeData(data);

    QTest::keyClick(m_f->scene.window(), Qt::Key_V, Qt::ControlModifier);

    QQuickItem *dialog = nullptr;
    QTRY_VERIFY((dialog = sceneDialog(m_f->scene.window())));
    QCOMPARE(dialog->property("content").toString(), u"将 2 个文件发送到 \"韩梅梅\"？"_s);
    QCOMPARE(field->property("text").toString(), u"草稿"_s);
    // Lets the dialog finish appearing, so that the click lands on the button.
    QTest::qWait(200);
    QQuickItem *cancel = dialog->findChild<QQuickItem *>(u"cancelButton"_s);
    QVERIFY(cancel);
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {},
                      cancel->mapToScene(QPointF(cancel->width() / 2, cancel->height() / 2)).toPoint());
    QTRY_VERIFY(!sceneDialog(m_f->scene.window()));
    // The paste puts the text back once more when the question has gone.
    QTest::qWait(100);
    QCOMPARE(field->property("text").toString(), u"草稿"_s);
    // Cancelling must not have asked the server for an upload address.
    QCOMPARE(requests("file/requestFileUrl"), 0);

    field->forceActiveFocus();
    // The cursor stands after the last character, where the right arrow has nowhere to go; there
    // it repeats the character, so 草稿 becomes 草稿稿.
    field->setProperty("cursorPosition", 2);
    QTest::keyClick(m_f->scene.window(), Qt::Key_Right);
    QCOMPARE(field->property("text").toString(), u"草稿稿"_s);
}

// The toolbar's emoji button opens the sheet over the screen; a pick goes into
// the input where the cursor was and the keyboard comes back.
void TestChatPage::theEmojiButtonInsertsIntoTheInput()
{
    const ConversationModel chat = addPeerChat();
    QVERIFY(openPage(QVariant::fromValue(chat)));
    QTRY_COMPARE(state()->title(), u"韩梅梅"_s);
    QQuickItem *field = state()->textField();
    QTRY_VERIFY(field->hasActiveFocus());
    field->setProperty("text", u"你好"_s);
    // Between the two characters, so an insertion at the start or at the end would be noticed.
    field->setProperty("cursorPosition", 1);

    settle(); // the opening steps focus the field after a frame
    click(itemNamed(m_page, u"emojiButton"_s));
    QQuickItem *sheet = nullptr;
    // Searched from the window's content item and not from the page, since the sheet lies over the
    // screen.
    QTRY_VERIFY((sheet = itemNamed(m_f->scene.window()->contentItem(), u"chatPageEmojiSheet"_s)));
    QTRY_VERIFY(!field->hasActiveFocus());
    QTest::qWait(200); // the sheet's entrance
    click(itemNamed(sheet, u"emoji_😀"_s));

    QTRY_VERIFY(!itemNamed(m_f->scene.window()->contentItem(), u"chatPageEmojiSheet"_s));
    QTRY_COMPARE(field->property("text").toString(), u"你😀好"_s);
    // Positions count UTF-16 units and this emoji takes two, so the cursor moves from 1 to 3, just
    // behind it.
    QCOMPARE(field->property("cursorPosition").toInt(), 3);
    QTRY_VERIFY(field->hasActiveFocus());
}

// Files dragged from the desktop and dropped anywhere on the screen: the
// send-files question counts the local files and names the conversation.
void TestChatPage::filesDroppedOntoTheScreenAreOffered()
{
    const ConversationModel chat = addPeerChat();
    QVERIFY(openPage(QVariant::fromValue(chat)));
    QTRY_COMPARE(state()->title(), u"韩梅梅"_s);
    QTemporaryDir folder;
    QList<QUrl> urls;
    for (const QString &name : {u"报告.pdf"_s, u"b.txt"_s}) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        urls.append(QUrl::fromLocalFile(file.fileName()));
    }
    // A web address among the local files: three URLs are dropped, and the question must count
    // two.
    urls.append(QUrl(u"https://example.invalid/page"_s));
    QMimeData data;
    data.setUrls(urls);

    QQuickWindow *window = m_f->scene.window();
    const QPoint over = itemNamed(m_page, u"listArea"_s)->mapToScene(QPointF(40, 40)).toPoint();
    // Qt Quick expects the whole sequence of enter, move and drop at the window, which passes it
    // to the item under the point. An enter that is not accepted would end the drag there.
    QDragEnterEvent enter(over, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(over, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QDropEvent drop(over, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);

    QQuickItem *dialog = nullptr;
    QTRY_VERIFY((dialog = sceneDialog(window)));
    QCOMPARE(dialog->property("content").toString(), u"将 2 个文件发送到 \"韩梅梅\"？"_s);
    QTest::qWait(200);
    click(dialog->findChild<QQuickItem *>(u"cancelButton"_s));
    QTRY_VERIFY(!sceneDialog(window));
    QTest::qWait(100);
    QCOMPARE(requests("file/requestFileUrl"), 0);
}

// The quoted message and the input bar are one region: a tap on the quote's
// close button leaves the field focused, a tap on the messages above does not.
void TestChatPage::tapsInTheBottomAreaKeepTheFocus()
{
    const ConversationModel chat = addPeerChat();
    m_f->chat->setCurrentConversation(chat);
    QVERIFY(openPage(QVariant::fromValue(chat)));
    QTRY_COMPARE(m_f->chat->messages(pagePeerChatId()).size(), 3);
    controller()->setQuoteTarget(m_f->chat->messages(pagePeerChatId()).constFirst());
    QQuickItem *quote = itemNamed(m_page, u"quoteCell"_s);
    QTRY_VERIFY(quote->isVisible());
    settle(); // the opening steps focus the field after a frame
    QQuickItem *field = state()->textField();
    QTRY_VERIFY(field->hasActiveFocus());

    click(itemNamed(quote, u"quoteCloseButton"_s));
    QTRY_VERIFY(!quote->isVisible());
    QTest::qWait(50); // the bar gives the focus up on the next turn, if at all
    QVERIFY(field->hasActiveFocus());

    QQuickItem *list = itemNamed(m_page, u"listArea"_s);
    // Clicked near the top right corner of the list area and not at its centre, so click() cannot
    // be used here.
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {},
                      list->mapToScene(QPointF(list->width() - 30, 30)).toPoint());
    QTRY_VERIFY(!field->hasActiveFocus());
}

void TestChatPage::storeTextStreams()
{
    const ConversationModel chat = addPeerChat();
    QVERIFY(openPage(QVariant::fromValue(chat)));
    QQuickItem *field = state()->textField();
    QVERIFY(field);
    field->setProperty("text", u"正在写"_s);

    // Refused text goes in front of what is being written, separated by a line break, and the
    // cursor moves to the end. The handlers run within the emit, so the results are compared
    // directly.
    emit m_f->chat->restoreTextInput(u"被拒的话"_s);
    QCOMPARE(field->property("text").toString(), u"被拒的话\n正在写"_s);
    QCOMPARE(field->property("cursorPosition").toInt(), int(u"被拒的话\n正在写"_s.size()));

    // The focus is taken away first to show that editing a withdrawn text brings it back. Unlike
    // the restoring above, it replaces whatever the field holds.
    field->setFocus(false);
    emit m_f->chat->editTextInput(u"撤回的话"_s);
    QCOMPARE(field->property("text").toString(), u"撤回的话"_s);
    QVERIFY(field->hasActiveFocus());

    emit m_f->chat->sendMessageError(u"发送失败了"_s);
    emit m_f->chat->sensitiveWarning(u"含有敏感词"_s);
    QTRY_COMPARE(m_snacks->messages(), (QStringList{u"发送失败了"_s, u"含有敏感词"_s}));
}

void TestChatPage::leavingResetsTheOpenConversation()
{
    const ConversationModel chat = addPeerChat();
    m_f->chat->setCurrentConversation(chat);
    QVERIFY(openPage(QVariant::fromValue(chat)));
    QTRY_COMPARE(m_f->chat->messages(pagePeerChatId()).size(), 3);
    // Held separately because controller() cannot be called once the page is gone. It must turn
    // null, which shows that the controller does not outlive its page.
    const QPointer<ChatPageController> pageController = controller();
    QVERIFY(m_f->chat->currentConversationId());

    CustomNavigator::of().pop();
    QTRY_VERIFY(!m_page);
    QTRY_VERIFY(!m_f->chat->currentConversationId());
    QVERIFY(!pageController);
}

void TestChatPage::screensForLookingAt_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("dark");

    // Three screens in two palettes, six pictures in all.
    for (const bool dark : {false, true}) {
        const char *palette = dark ? "dark" : "light";
        QTest::addRow("single, %s", palette) << u"single"_s << dark;
        QTest::addRow("group with a call, %s", palette) << u"groupCall"_s << dark;
        QTest::addRow("dismissed group, %s", palette) << u"dismissed"_s << dark;
    }
}

// The screen as it looks, saved for looking at.
void TestChatPage::screensForLookingAt()
{
    QFETCH(QString, kind);
    QFETCH(bool, dark);
    ThemeProvider::instance().setThemeMode(dark);
    // The theme is shared by the whole process. The guard puts light back even when a failed check
    // returns early, so no later test runs in the dark.
    const auto lightAgain = qScopeGuard([] { ThemeProvider::instance().setThemeMode(false); });
    ConversationModel conversation;
    if (kind == "single"_L1) {
        conversation = addPeerChat(6);
    } else {
        conversation = addGroup(u"读书会"_s, 6);
        const QString id = conversation.info.objectId;
        if (kind == "groupCall"_L1)
            m_f->chatRoutes.model().setActiveCall(
                id, {{u"sessionId"_s, u"s-1"_s}, {u"conversationId"_s, id}, {u"callType"_s, u"video"_s}});
        if (kind == "dismissed"_L1) {
            m_f->chatRoutes.model().dismiss(pageSelfId(), id);
            runTask(m_f->chat->loadConversations());
            // Fetched again after the reload: the copy from addGroup() still has the status from
            // before the dismissal.
            conversation = *m_f->chat->getConversation(id);
        }
    }
    m_f->chat->setCurrentConversation(conversation);
    QVERIFY(openPage(QVariant::fromValue(conversation)));
    QTRY_COMPARE(m_f->chat->messages(conversation.info.objectId).size(), 6);
    if (kind == "groupCall"_L1) QTRY_VERIFY(itemNamed(m_page, u"callBanner"_s)->isVisible());
    // Lets the banner and other animations come to rest before the window is captured.
    QTest::qWait(300);
    // A fixed folder that stays after the run, unlike the temporary settings directory. File names
    // depend only on kind and palette, so each run replaces the pictures of the last.
    const QString shots = QDir::temp().filePath(u"brevant-chat-screens"_s);
    QDir().mkpath(shots);
    QVERIFY(m_f->scene.window()->grabWindow().save(
        QDir(shots).filePath(u"chat-page-%1-%2.png"_s.arg(kind, dark ? u"dark"_s : u"light"_s))));
}

BREVANT_TEST_MAIN(TestChatPage)
#include "tst_chat_page.moc"
