/*
 * Each test seeds a conversation on the fake server with addPeerChat, and openChat then loads it
 * into the chat store, builds the page and waits until the list shows every loaded row at its
 * newest end. From there a test drives the controller directly or lets the peer's messages arrive
 * through the fake exchange. Results are read from the requests and frames the server recorded,
 * from the list's scroll offset and from the viewport position of single rows. The store keeps
 * messages newest first, so constFirst is the newest and constLast the oldest. Frames from the
 * server reach the store later, which is why most checks after a delivery wait with QTRY macros.
 */
#include "chat_page_fixture.h"
#include "core/utils/conversation_ids.h"
#include "fake_chat_routes.h"
#include "fake_server_frames.h"
#include "features/chat/chat_page_controller.h"
#include "features/chat/chat_provider.h"
#include "features/chat/message_list_model.h"
#include "features/chat/reversed_list_scroll.h"
#include "home_session_fixture.h"
#include "log_capture.h"
#include "run_task.h"
#include "session_fixture.h"
#include "snack_bar_recorder.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const auto kPageGroup = u"g_page"_s;
// A fixed UTC start keeps message times and their order the same on every run. Message i is
// stamped i minutes later, so 40 messages run from 09:00 to 09:39.
const QDateTime kControllerPageTime(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC);

FakeUserRoutes::Account pagePeer()
{
    return {.objectId = u"u-peer"_s, .account = u"peer"_s, .password = u"Pass-2024"_s, .nickname = u"韩梅梅"_s};
}

QString pageUserId()
{
    return SessionFixture::liLei().objectId;
}

// Derived from both user ids, so the seeded record, its messages and every store lookup share one
// key. The "c_page" given to the record is a separate id that the tests do not look up by.
QString pageChatId()
{
    return getSingleConversationInfoId(pagePeer().objectId, pageUserId());
}
} // namespace

// The chat screen's controller over a real bottom-to-top ListView fed by the
// chat store from the fake server: text sending and quotes, following the
// store while the user reads older messages, paging, the start of a
// conversation, and its callbacks.
class TestChatPageController : public QObject, private ChatPageFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void offsetFromTheNewestEnd();
    void textSending_data();
    void textSending();
    void aRefusedSendKeepsTheQuote();
    void readingOlderMessagesKeepsThemInPlace();
    void atTheNewestEndNewMessagesScrollIn();
    void anOwnSendScrollsToTheNewest();
    void aSuppressedScrollStillResetsTheCount();
    void pagingAsksOncePerPageAndNeverBackwards();
    void noPageFromAnUnconfirmedAnchor();
    void peerLookup_data();
    void peerLookup();
    void initWithoutAStoreReportsAndLeavesTheScreenUsable();
    void listenersRunInOrderAndDisposeEndsEverything();

private:
    // A one-to-one conversation with the peer holding `count` messages, one a minute.
    // The server adds the peer to the record unless `carriesPeer` is false;
    // `withPeer` false leaves the peer out of the members.
    void addPeerChat(int count, bool withPeer = true, bool carriesPeer = true);
    // Loads the conversations, builds the page and opens the conversation
    // with `count` loaded messages (its newest page, then older ones).
    void openChat(const QString &conversationId, int loaded = 20);
    // Pixels scrolled up from the newest end: 0 is the newest end, and larger values mean older
    // messages are in view. -1 stands for a list that yields no offset.
    qreal offset() const { return ReversedListScroll::offset(list()).value_or(-1); }
    // Where the row of `messageId` sits in the list's viewport, or none when it has no delegate.
    std::optional<qreal> rowTop(const QString &messageId) const;
    QStringList sentTexts() const;
    // A running total, so tests take a reading first and compare later readings with it.
    int pageRequests() const { return int(m_f->server.requestsTo(QString::fromLatin1(FakeChatRoutes::kLoadListPath)).size()); }
    void deliverFromPeer(const QString &text);
};

void TestChatPageController::init()
{
    QVERIFY(startChatSession());
    // The peer needs an account here for a lookup through user/get to find its nickname, which
    // peerLookup relies on.
    m_f->session.session.routes.addAccount(pagePeer());
}

void TestChatPageController::cleanup()
{
    stopChatSession();
}

// Fills only the fake server. The store learns of the conversation when openChat loads it, so this
// has to run first.
void TestChatPageController::addPeerChat(int count, bool withPeer, bool carriesPeer)
{
    QJsonObject record = FakeChatRoutes::conversationRecord(u"c_page"_s, pageChatId(), kControllerPageTime);
    // Without the embedded user the controller has to fetch the peer by id, which the "looked up"
    // row of peerLookup counts as one request.
    if (!carriesPeer) record.insert(u"toUser"_s, QJsonValue::Null);
    // toObject returns a copy, so the edited info has to be inserted back into the record below.
    QJsonObject info = record.value("info"_L1).toObject();
    info.insert(u"type"_s, u"single"_s);
    info.insert(u"members"_s, withPeer ? QJsonArray{pageUserId(), pagePeer().objectId} : QJsonArray{pageUserId()});
    record.insert(u"info"_s, info);
    m_f->chatRoutes.addConversation(record);
    // Senders alternate: even indexes come from the peer, odd ones from the signed-in user. With a
    // count of 3 the newest message is index 2, from the peer.
    for (int i = 0; i < count; ++i)
        m_f->chatRoutes.model().addMessage(
            {{u"conversationId"_s, pageChatId()},
             {u"userId"_s, i % 2 ? pageUserId() : pagePeer().objectId},
             {u"content"_s, QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"第%1条"_s.arg(i)}}},
             {u"createdAt"_s, IsoDateTime::fromDateTime(kControllerPageTime.addSecs(60 * i)).toString()}});
}

// The conversation must be in the store before the page can be built from it, and the page exists
// before its messages load, so the list is filled through the model while on screen. `loaded` is a
// minimum, because whole pages are added until it is reached or the server has no more. A chat of
// 3 messages with the default of 20 therefore simply ends up with 3.
void TestChatPageController::openChat(const QString &conversationId, int loaded)
{
    ChatProvider &store = *m_f->chat;
    runTask(store.loadConversations());
    const std::optional<ConversationModel> conversation = store.getConversation(conversationId);
    QVERIFY(conversation);

    buildChatPage(*conversation);
    // The screen loads the newest page, then older ones.
    runTask(store.loadMessages(conversationId));
    while (store.messages(conversationId).size() < loaded && store.hasMoreMessages(conversationId)) {
        // The oldest message held is the anchor for the next page. With `loaded` at 0 the loop is
        // not entered, so constLast is not called on an empty list.
        const MessageModel oldest = store.messages(conversationId).constLast();
        runTask(store.loadMoreMessages(conversationId, oldest.createdAt, oldest.objectId, {}));
    }
    // The view takes up model rows asynchronously. Measuring before it has them all would give a
    // wrong extent and offset.
    QTRY_COMPARE(list()->property("count").toInt(), int(store.messages(conversationId).size()));
    settle();
    // Every test can count on starting at the newest end.
    QTRY_VERIFY(offset() <= 0.5);
}

// The id is turned into a row on each call, since arrivals shift the rows. itemAtIndex gives null
// for a row without a delegate, so callers wait for a value before dereferencing the result.
std::optional<qreal> TestChatPageController::rowTop(const QString &messageId) const
{
    const int row = m_f->chat->messageListModel()->rowOf(messageId);
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(list(), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, row));
    if (!item) return std::nullopt;
    // An item's y is in content coordinates. Subtracting contentY gives the distance from the
    // viewport's top edge, which goes negative above it and exceeds the view's height below it.
    return item->y() - list()->property("contentY").toReal();
}

QStringList TestChatPageController::sentTexts() const
{
    QStringList texts;
    for (const QJsonObject &frame : sentFrames())
        texts.append(frame.value("content"_L1).toObject().value("text"_L1).toString());
    return texts;
}

// Returns before the store has the message. Callers wait for the count or for the store's newest
// message before checking anything else.
void TestChatPageController::deliverFromPeer(const QString &text)
{
    m_exchange->deliver(pagePeer().objectId, pageChatId(), QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, text}});
}

// The one measure of the list's position every scroll decision reads.
void TestChatPageController::offsetFromTheNewestEnd()
{
    addPeerChat(40);
    openChat(pageChatId(), 40);
    QQuickItem *view = list();
    const qreal extent = ReversedListScroll::maxExtent(view);
    // The farthest possible offset is the height of all 40 rows less the part the viewport already
    // shows.
    QCOMPARE(extent, 40.0 * ChatPageFixture::kRowHeight - view->height());

    ReversedListScroll::jumpTo(view, 300);
    QCOMPARE(offset(), 300.0);
    // 300 px above the newest end: the newest row lies 300 px below the viewport's bottom.
    const MessageModel newest = m_f->chat->messages(pageChatId()).constFirst();
    QTRY_VERIFY(rowTop(newest.objectId));
    // At offset 0 the newest row's top is one row height above the viewport's bottom. Scrolling
    // 300 px toward older messages pushes it down by the same 300.
    QCOMPARE(*rowTop(newest.objectId), view->height() - ChatPageFixture::kRowHeight + 300);

    ReversedListScroll::jumpTo(view, extent);
    QCOMPARE(offset(), extent);
    const MessageModel oldest = m_f->chat->messages(pageChatId()).constLast();
    QTRY_VERIFY(rowTop(oldest.objectId));
    // At the full extent the oldest row lines up exactly with the top of the viewport.
    QCOMPARE(*rowTop(oldest.objectId), 0.0);
}

void TestChatPageController::textSending_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QStringList>("snacks");

    // The limit applies to the trimmed text. In the first row two spaces and a newline make the
    // raw input 2051 units long, yet the 2048 that remain are accepted.
    const QString longest(ChatPageController::kMaxTextLength, u'长');
    QTest::newRow("2048 units after trimming") << u"  "_s + longest + u"\n"_s << longest << QStringList();
    // An empty `sent` marks input that must not go out. Text that is too long is explained in a
    // snack bar, while blank input below is ignored without one.
    QTest::newRow("2049 units") << longest + u"多"_s << QString()
                                << QStringList{u"文字过长，请用文件的形式发送长文本"_s};
    QTest::newRow("blanks only") << u" \n\t "_s << QString() << QStringList();
}

void TestChatPageController::textSending()
{
    QFETCH(QString, input);
    QFETCH(QString, sent);
    QFETCH(QStringList, snacks);
    addPeerChat(3);
    openChat(pageChatId());

    field()->setProperty("text", input);
    runTask(m_controller->sendMessage());

    QCOMPARE(m_snacks->messages(), snacks);
    if (sent.isEmpty()) {
        // Input that was not sent stays in the field exactly as typed, blanks included, so the
        // user can still edit it.
        QCOMPARE(field()->property("text").toString(), input);
        // The absence of a frame cannot be waited for, so a stray one gets 50 ms to show up.
        QTest::qWait(50);
        QVERIFY(sentFrames().isEmpty());
        return;
    }
    QCOMPARE(field()->property("text").toString(), QString());
    QCOMPARE(sentTexts(), QStringList{sent});
    QCOMPARE(sentFrames().constFirst().value("conversationId"_L1).toString(), pageChatId());
}

void TestChatPageController::aRefusedSendKeepsTheQuote()
{
    addPeerChat(3);
    openChat(pageChatId());
    // The middle one of three messages, index 1 of the seeding, which the signed-in user wrote.
    const MessageModel quoted = m_f->chat->messages(pageChatId()).at(1);

    // Accepted: sent with the quote, which is then gone.
    m_controller->setQuoteTarget(quoted);
    field()->setProperty("text", u"同意"_s);
    runTask(m_controller->sendMessage());
    QCOMPARE(sentFrames().size(), 1);
    const QJsonObject accepted = sentFrames().constFirst();
    // The quote travels twice: as the id replied to, and as a copy of the quoted message inside
    // the content.
    QCOMPARE(accepted.value("replyToMessageId"_L1).toString(), quoted.objectId);
    const QJsonObject quote = accepted.value("content"_L1).toObject().value("quote"_L1).toObject();
    QCOMPARE(quote.value("objectId"_L1).toString(), quoted.objectId);
    QCOMPARE(quote.value("userId"_L1).toString(), quoted.userId);
    QCOMPARE(quote.value("content"_L1).toObject(), quoted.content);
    QCOMPARE(quote.value("createdAt"_L1).toString(), quoted.createdAt.toString());
    QCOMPARE(m_controller->quoteTarget(), std::nullopt);

    // Refused (the conversation was dismissed): the text is gone, the quote stays for the next try.
    QJsonObject info = m_f->chat->getConversation(pageChatId())->info.toJson();
    info.insert(u"status"_s, u"dismissed"_s);
    // The dismissal arrives as a server frame. The wait that follows matters, because a send
    // before the store knows the new status would still be accepted.
    m_f->endpoint.sendFrameToUser(pageUserId(), FakeServerFrames::conversationInfoUpdated(info));
    QTRY_COMPARE(m_f->chat->getConversation(pageChatId())->info.status, u"dismissed"_s);
    m_controller->setQuoteTarget(quoted);
    field()->setProperty("text", u"再说一次"_s);
    runTask(m_controller->sendMessage());
    QCOMPARE(field()->property("text").toString(), QString());
    QCOMPARE(m_controller->quoteTarget()->objectId, quoted.objectId);
    // Still the one frame from the accepted send: the refusal happens before anything reaches the
    // server.
    QCOMPARE(sentFrames().size(), 1);
}

void TestChatPageController::readingOlderMessagesKeepsThemInPlace()
{
    addPeerChat(40);
    openChat(pageChatId(), 40);
    // The user reads older messages, 500 px above the newest end.
    ReversedListScroll::jumpTo(list(), 500);
    // Kept by id because its row changes: two arrivals at the newest end move it from row 20 to
    // row 22.
    const QString reading = m_f->chat->messages(pageChatId()).at(20).objectId;
    QTRY_VERIFY(rowTop(reading));
    const qreal top = *rowTop(reading);

    deliverFromPeer(u"新消息一"_s);
    QTRY_COMPARE(m_controller->newMessageCount(), 1);
    deliverFromPeer(u"新消息二"_s);
    QTRY_COMPARE(m_controller->newMessageCount(), 2);
    QVERIFY(m_controller->showScrollToBottom());
    QTest::qWait(100); // frames for the compensation

    QTRY_VERIFY(rowTop(reading));
    QCOMPARE(*rowTop(reading), top);
    // Two rows were added below the reading position, so the offset has to grow by two row heights
    // for the message to stay where it was.
    QCOMPARE(offset(), 500.0 + 2 * ChatPageFixture::kRowHeight);

    // The button's jump resets the count.
    m_controller->scrollToBottom();
    QCOMPARE(m_controller->newMessageCount(), 0);
    QTRY_VERIFY(offset() <= 0.5);
}

void TestChatPageController::atTheNewestEndNewMessagesScrollIn()
{
    addPeerChat(40);
    openChat(pageChatId(), 40);
    // Within the 2 px that count as the newest end.
    ReversedListScroll::jumpTo(list(), 1.5);

    deliverFromPeer(u"新消息"_s);
    QTRY_COMPARE(m_f->chat->messages(pageChatId()).constFirst().content.value("text"_L1).toString(), u"新消息"_s);
    QTRY_VERIFY(offset() <= 0.5);
    QCOMPARE(m_controller->newMessageCount(), 0);
    QVERIFY(!m_controller->showScrollToBottom());
    const QString newest = m_f->chat->messages(pageChatId()).constFirst().objectId;
    // Once the scroll has run its course, the newest row sits at the bottom.
    QTRY_VERIFY(rowTop(newest));
    QTRY_COMPARE(*rowTop(newest), list()->height() - ChatPageFixture::kRowHeight);
}

void TestChatPageController::anOwnSendScrollsToTheNewest()
{
    addPeerChat(40);
    openChat(pageChatId(), 40);
    ReversedListScroll::jumpTo(list(), 600);
    // Brings the count to 1 first, so that the later check for 0 shows that the user's own send
    // reset it.
    deliverFromPeer(u"别人的"_s);
    QTRY_COMPARE(m_controller->newMessageCount(), 1);

    field()->setProperty("text", u"我的"_s);
    runTask(m_controller->sendMessage());
    QTRY_VERIFY(offset() <= 0.5);
    QCOMPARE(m_controller->newMessageCount(), 0);
    QVERIFY(!m_controller->showScrollToBottom());
}

// While the screen reloads after the app came back, arrivals at the newest
// end do not start the scroll, yet the count and the button are reset.
void TestChatPageController::aSuppressedScrollStillResetsTheCount()
{
    addPeerChat(40);
    openChat(pageChatId(), 40);
    ReversedListScroll::jumpTo(list(), 300);
    deliverFromPeer(u"读着的时候"_s);
    QTRY_COMPARE(m_controller->newMessageCount(), 1);
    ReversedListScroll::jumpTo(list(), 1.5);
    settle();
    // Set only once the list has settled within the newest end, since the case concerns arrivals
    // there. The offset is left unchecked afterwards; only the count and the button matter.
    m_controller->setSuppressAutoScroll(true);

    deliverFromPeer(u"刷新的时候"_s);
    QTRY_COMPARE(m_f->chat->messages(pageChatId()).constFirst().content.value("text"_L1).toString(), u"刷新的时候"_s);
    QCOMPARE(m_controller->newMessageCount(), 0);
    QVERIFY(!m_controller->showScrollToBottom());
}

void TestChatPageController::pagingAsksOncePerPageAndNeverBackwards()
{
    addPeerChat(70);
    openChat(pageChatId(), 20);
    const int before = pageRequests();
    ChatProvider &store = *m_f->chat;

    // Toward older messages: one request per page until there are none.
    for (int page = 1; store.hasMoreMessages(pageChatId()); ++page) {
        // Paging depends on the scroll position, and each loaded page lengthens the list, so the
        // jump to the oldest end is repeated every round.
        ReversedListScroll::jumpTo(list(), ReversedListScroll::maxExtent(list()));
        runTask(m_controller->loadMoreMessages());
        // Also bounds the loop: a call that makes no request fails here and leaves the test
        // instead of repeating forever.
        QCOMPARE(pageRequests(), before + page);
    }
    QCOMPARE(store.messages(pageChatId()).size(), 70);
    const int paged = pageRequests();
    // Nothing more to load: no request.
    runTask(m_controller->loadMoreMessages());
    QCOMPARE(pageRequests(), paged);

    // Back toward newer messages: never a request, whatever the store says.
    store.clearMessages(pageChatId());
    runTask(store.loadMessages(pageChatId()));
    QVERIFY(store.hasMoreMessages(pageChatId()));
    // Read after the reload, so that its own requests are not counted against the controller.
    const int reloaded = pageRequests();
    ReversedListScroll::jumpTo(list(), 0);
    runTask(m_controller->loadMoreMessages());
    QCOMPARE(pageRequests(), reloaded);
}

void TestChatPageController::noPageFromAnUnconfirmedAnchor()
{
    addPeerChat(0);
    openChat(pageChatId(), 0);
    ChatProvider &store = *m_f->chat;
    // An unconfirmed send is all the list holds.
    m_exchange->setDefaultAcknowledgement({.delay = std::nullopt});
    // The task is held rather than run to its end, which would mean waiting for a reply that does
    // not come. The message is in the store before the send completes.
    auto send = store.sendMessage(QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"未确认"_s}}, pageChatId(),
                                  pagePeer().objectId, pageUserId());
    QTRY_COMPARE(store.messages(pageChatId()).size(), 1);
    QVERIFY(store.messages(pageChatId()).constLast().objectId.startsWith("temp_"_L1));
    store.clearMessages(pageChatId());
    // Replaces the pending message with a hand-built one that has the same id prefix but a fixed
    // id and time. It is the oldest message held and so the only possible anchor, and its local id
    // must not be used to ask the server for a page.
    store.addLocalMessage(pageChatId(), MessageModel::fromJson({{u"objectId"_s, u"temp_1"_s},
                                                                 {u"conversationId"_s, pageChatId()},
                                                                 {u"userId"_s, pageUserId()},
                                                                 {u"createdAt"_s, kControllerPageTime.toString(Qt::ISODate)},
                                                                 {u"content"_s, QJsonObject{{u"type"_s, u"text"_s}}}}));
    const int before = pageRequests();
    runTask(m_controller->loadMoreMessages());
    QCOMPARE(pageRequests(), before);
}

void TestChatPageController::peerLookup_data()
{
    // The first three columns set up the server. `lookups` is the expected number of user/get
    // requests, and an empty `logged` means the log is not checked.
    QTest::addColumn<bool>("withPeer");
    QTest::addColumn<bool>("carriesPeer");
    QTest::addColumn<bool>("serverFails");
    QTest::addColumn<QString>("peerName");
    QTest::addColumn<int>("lookups");
    QTest::addColumn<QString>("logged");

    QTest::newRow("the peer the conversation carries") << true << true << false << pagePeer().nickname << 0 << QString();
    QTest::newRow("the peer looked up") << true << false << false << pagePeer().nickname << 1 << QString();
    // A failed lookup answers no user: the conversation opens without its peer.
    QTest::newRow("the lookup fails") << true << false << true << QString() << 1 << QString();
    // Without another member there is no id to look up, so no request is made and the log names
    // the problem.
    QTest::newRow("no peer among the members") << false << false << false << QString() << 0 << u"无法获取对方用户ID"_s;
}

void TestChatPageController::peerLookup()
{
    QFETCH(bool, withPeer);
    QFETCH(bool, carriesPeer);
    QFETCH(bool, serverFails);
    QFETCH(QString, peerName);
    QFETCH(int, lookups);
    QFETCH(QString, logged);
    // Has to be in place before openChat, during which the peer is looked up.
    if (serverFails) m_f->server.on(u"POST"_s, u"user/get"_s, FakeResponse::json(QJsonObject{{u"code"_s, 500}}, 500));
    addPeerChat(3, withPeer, carriesPeer);
    // Capturing starts before the page is built, because the message about the missing peer is
    // logged while the chat opens.
    LogCapture log;
    openChat(pageChatId());
    QCOMPARE(m_f->server.requestsTo(u"user/get"_s).size(), lookups);

    // The id comes from the members and not from the lookup, so it is known even when the lookup
    // fails and toUser stays empty.
    QCOMPARE(m_controller->toUserId(), withPeer ? pagePeer().objectId : QString());
    QCOMPARE(m_controller->toUser() ? m_controller->toUser()->nickname : QString(), peerName);
    if (!logged.isEmpty()) QVERIFY2(log.contains(logged), qPrintable(log.joined()));
    QCOMPARE(m_snacks->messages(), QStringList());
    // The screen follows the store and sends.
    field()->setProperty("text", u"你好"_s);
    runTask(m_controller->sendMessage());
    QCOMPARE(sentTexts(), QStringList{u"你好"_s});
    deliverFromPeer(u"在吗"_s);
    QTRY_COMPARE(m_f->chat->messages(pageChatId()).constFirst().content.value("text"_L1).toString(), u"在吗"_s);
    QTRY_VERIFY(offset() <= 0.5);
}

void TestChatPageController::initWithoutAStoreReportsAndLeavesTheScreenUsable()
{
    addPeerChat(3);
    openChat(pageChatId());
    // A page whose view tree has no chat store.
    QQuickItem stray;
    ChatPageController orphan(ChatPageControllerServices{.users = m_users.get(), .media = nullptr});
    orphan.setParentItem(m_page.get());
    orphan.setConversation(m_f->chat->getConversation(pageChatId()));
    LogCapture log;
    // The failure does not escape init: the task completes, and the error shows up as a snack bar
    // message and a log entry with the same prefix.
    runTask(orphan.init());
    QTRY_COMPARE(m_snacks->messages(), QStringList{u"初始化失败: 聊天服务不可用"_s});
    QVERIFY(log.contains(u"初始化失败: "_s));
    QCOMPARE(orphan.newMessageCount(), 0);
    // Quotes and callbacks still work.
    int told = 0;
    orphan.addListener([&told] { ++told; });
    orphan.setQuoteTarget(m_f->chat->messages(pageChatId()).constFirst());
    QCOMPARE(told, 1);
}

void TestChatPageController::listenersRunInOrderAndDisposeEndsEverything()
{
    addPeerChat(3);
    openChat(pageChatId());
    QStringList calls;
    m_controller->addListener([&calls] { calls << u"first"_s; });
    // Only this listener's handle is kept, as it is the one removed. Taking out the middle one
    // shows that the others keep their order.
    const auto second = m_controller->addListener([&calls] { calls << u"second"_s; });
    m_controller->addListener([&calls] { calls << u"third"_s; });
    m_controller->setQuoteTarget(m_f->chat->messages(pageChatId()).constFirst());
    QCOMPARE(calls, (QStringList{u"first"_s, u"second"_s, u"third"_s}));
    calls.clear();
    m_controller->removeListener(second);
    // Clearing the quote notifies listeners just as setting it does, so it serves as the second
    // trigger.
    m_controller->clearQuoteTarget();
    QCOMPARE(calls, (QStringList{u"first"_s, u"third"_s}));

    // A send whose reply comes after dispose changes nothing.
    m_exchange->setDefaultAcknowledgement({.delay = std::chrono::milliseconds(100)});
    m_controller->setQuoteTarget(m_f->chat->messages(pageChatId()).constFirst());
    // Setting the quote has just notified the two remaining listeners. Emptying the record here
    // means any later entry would come from the send or from dispose.
    calls.clear();
    field()->setProperty("text", u"最后一句"_s);
    auto send = m_controller->sendMessage();
    m_controller->dispose();
    // Runs the send to its end after dispose, so the late reply really is handled.
    runTask(std::move(send));
    // An accepted send normally drops the quote, as aRefusedSendKeepsTheQuote shows. That it is
    // still set means the rest of the send did not touch the disposed controller.
    QVERIFY(m_controller->quoteTarget());
    QCOMPARE(calls, QStringList());
    // Nor do the store's changes.
    ReversedListScroll::jumpTo(list(), 40);
    deliverFromPeer(u"之后"_s);
    QTRY_COMPARE(m_f->chat->messages(pageChatId()).constFirst().content.value("text"_L1).toString(), u"之后"_s);
    // Gives a late reaction to the store's change time to appear before the count is read.
    QTest::qWait(50);
    QCOMPARE(m_controller->newMessageCount(), 0);
}

// The moc include that follows is needed because the Q_OBJECT class is declared in this source
// file and not in a header.
BREVANT_TEST_MAIN(TestChatPageController)
#include "tst_chat_page_controller.moc"
