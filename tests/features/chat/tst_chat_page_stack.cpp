#include "chat_page_fixture.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/app_routes.h"
#include "core/utils/conversation_ids.h"
#include "fake_contact_routes.h"
#include "features/chat/chat_page_state.h"
#include "features/contacts/contact_detail_controller.h"
#include "features/contacts/contact_provider.h"
#include "quick_item_lookup.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QJsonArray>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

// The chat screen among the pages stacked over and under it, over the fake
// server: the conversation the store keeps open (which the screen's list
// shows) when a chat is uncovered again, replaced by another chat, or only
// had a page of its own over it.
class TestChatPageStack : public QObject, private ChatPageFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aChatUncoveredAgainShowsItsConversation_data();
    void aChatUncoveredAgainShowsItsConversation();
    void aChatReplacedByAnotherLeavesTheOtherOpen();
    void pagesOverTheChatLeaveTheOpenConversationAlone_data();
    void pagesOverTheChatLeaveTheOpenConversationAlone();
    void aChatNotOpenStaysClosedWhenUncovered_data();
    void aChatNotOpenStaysClosedWhenUncovered();

private:
    static QString selfId() { return SessionFixture::liLei().objectId; }
    static QString hanChatId() { return getSingleConversationInfoId(selfId(), u"u-han"_s); }
    // Han Meimei's chat and a group of the user, Han Meimei and Wei Hua, each
    // with its messages on the server and its record in the store.
    ConversationModel addHanChat(int messages);
    ConversationModel addGroup(int messages);
    void addMessages(const QString &conversationId, const QString &text, int count);
    // Opens "/chat" as an opener does: the conversation becomes the open one, then the page is pushed.
    bool openChat(const ConversationModel &conversation);
    // Pushes `route` on the current navigator; true once it stands on top.
    bool push(const QString &route, const QVariant &arguments);
    // Pops the top page; true once it has ended and `route` is on top.
    bool popTo(const QString &route);
    bool waitForTheEndOf(const QPointer<QQuickItem> &page);
    ChatPageState *topChat() const;
    // The conversation ids of the store's message rows, the ones the screen's list shows.
    QStringList shownConversations() const;
    // The "conversationView" reports the server received, as "<id> true|false".
    QStringList viewReports() const;
    QString openConversation() const { return m_f->chat->currentConversationInfoId().value_or(QString()); }

    QTemporaryDir m_settingsDir;
};

void TestChatPageStack::initTestCase()
{
    // The theme singleton reads the process preferences: keep them out of the user's file.
    useTestSettings(m_settingsDir.path(), u"tst_chat_page_stack"_s);
}

void TestChatPageStack::init()
{
    QVERIFY(startChatSession());
    addPeerAccounts();
    m_f->contactRoutes.addContact(
        FakeContactRoutes::contactRecord(u"c-han"_s, u"u-han"_s, u"韩梅梅"_s, u"2026-06-01T09:00:00.000Z"_s));
    runTask(m_f->contacts->loadAllContacts());
    QVERIFY(m_f->contacts->getContact(u"u-han"_s));
}

void TestChatPageStack::cleanup()
{
    stopChatSession();
}

void TestChatPageStack::addMessages(const QString &conversationId, const QString &text, int count)
{
    const QDateTime start(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC);
    for (int i = 0; i < count; ++i)
        m_f->chatRoutes.model().addMessage(
            {{u"conversationId"_s, conversationId},
             {u"userId"_s, u"u-han"_s},
             {u"content"_s, QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, text + QString::number(i)}}},
             {u"createdAt"_s, IsoDateTime::fromDateTime(start.addSecs(60 * i)).toString()}});
}

ConversationModel TestChatPageStack::addHanChat(int messages)
{
    const QDateTime at(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC);
    QJsonObject record =
        FakeChatRoutes::conversationRecord(getSingleConversationId(selfId(), u"u-han"_s), hanChatId(), at);
    record.insert(u"type"_s, u"single"_s);
    QJsonObject info = record.value("info"_L1).toObject();
    info.insert(u"type"_s, u"single"_s);
    info.insert(u"members"_s, QJsonArray{selfId(), u"u-han"_s});
    info.remove(u"name"_s);
    record.insert(u"info"_s, info);
    record.insert(u"toUser"_s,
                  QJsonObject{{u"objectId"_s, u"u-han"_s}, {u"nickname"_s, u"韩梅梅"_s}, {u"avatar"_s, QString()}});
    m_f->chatRoutes.addConversation(record);
    addMessages(hanChatId(), u"私聊"_s, messages);
    runTask(m_f->chat->loadConversations());
    const std::optional<ConversationModel> conversation = m_f->chat->getConversation(hanChatId());
    if (!conversation) qFatal("the chat did not load");
    return *conversation;
}

ConversationModel TestChatPageStack::addGroup(int messages)
{
    const QJsonObject created = m_f->chatRoutes.model().createGroup(selfId(), {u"u-han"_s, u"u-wei"_s}, u"读书会"_s);
    const QString id = created.value("info"_L1).toObject().value("objectId"_L1).toString();
    addMessages(id, u"群聊"_s, messages);
    runTask(m_f->chat->loadConversations());
    const std::optional<ConversationModel> conversation = m_f->chat->getConversation(id);
    if (!conversation) qFatal("the group did not load");
    return *conversation;
}

bool TestChatPageStack::push(const QString &route, const QVariant &arguments)
{
    QCoro::connect(CustomNavigator::of().pushNamed(route, arguments), m_f->scene.window(), [](const QVariant &) {});
    return QTest::qWaitFor([&] { return CustomNavigator::of().navigatorState()->topRouteName() == route; }) &&
           m_f->waitForNavigatorsAtRest();
}

bool TestChatPageStack::openChat(const ConversationModel &conversation)
{
    m_f->chat->setCurrentConversation(conversation);
    const int depth = CustomNavigator::of().navigatorState()->depth();
    if (!push(AppRoutes::chat(), QVariant::fromValue(conversation))) return false;
    // The server has heard of it before the test looks at what it hears next.
    const QString viewed = conversation.info.objectId + u" true"_s;
    return CustomNavigator::of().navigatorState()->depth() == depth + 1 && topChat() &&
           QTest::qWaitFor([&] { return viewReports().endsWith(viewed); });
}

bool TestChatPageStack::popTo(const QString &route)
{
    NavigatorState *navigator = CustomNavigator::of().navigatorState();
    const QPointer<QQuickItem> popped = navigator->pageAt(navigator->depth() - 1);
    CustomNavigator::of().pop();
    return waitForTheEndOf(popped) && navigator->topRouteName() == route;
}

bool TestChatPageStack::waitForTheEndOf(const QPointer<QQuickItem> &page)
{
    if (!QTest::qWaitFor([&] { return !page; })) return false;
    // What a page's end leaves to do runs on the next pass of the event loop.
    QTest::qWait(0);
    return m_f->waitForNavigatorsAtRest();
}

ChatPageState *TestChatPageStack::topChat() const
{
    NavigatorState *navigator = CustomNavigator::of().navigatorState();
    QQuickItem *page = navigator->pageAt(navigator->depth() - 1);
    return page ? page->findChild<ChatPageState *>(u"chatPageState"_s) : nullptr;
}

QStringList TestChatPageStack::shownConversations() const
{
    QStringList ids;
    const MessageListModel *rows = m_f->chat->messageListModel();
    for (int row = 0; row < rows->rowCount(); ++row)
        ids.append(rows->messageAt(row)->conversationId.value_or(QString()));
    return ids;
}

QStringList TestChatPageStack::viewReports() const
{
    QStringList reports;
    for (const FakeWebSocketFrame &frame : m_f->endpoint.framesOfType(u"conversationView"_s)) {
        const QJsonObject data = frame.json().value("data"_L1).toObject();
        reports.append(data.value("conversationId"_L1).toString() + u' ' +
                       (data.value("active"_L1).toBool() ? u"true"_s : u"false"_s));
    }
    return reports;
}

void TestChatPageStack::aChatUncoveredAgainShowsItsConversation_data()
{
    QTest::addColumn<bool>("fromGroup");
    QTest::addColumn<bool>("throughTheCard");

    // A member's card over the group's chat opens the member's chat on top.
    QTest::newRow("a group, then a member's chat from the card") << true << true;
    // The peer's card over a chat opens the same chat once more on top.
    QTest::newRow("a chat, then the same chat from the peer's card") << false << true;
    // An opener pushing straight over the chat (a new group from the "+" menu).
    QTest::newRow("a group, then a chat opened over it") << true << false;
}

// Back from a chat opened over another, the one below shows its own messages
// again as the open conversation, and the server hears it is viewed again.
void TestChatPageStack::aChatUncoveredAgainShowsItsConversation()
{
    QFETCH(bool, fromGroup);
    QFETCH(bool, throughTheCard);
    const ConversationModel han = addHanChat(2);
    const ConversationModel first = fromGroup ? addGroup(3) : han;
    const QString firstId = first.info.objectId;
    const int firstCount = fromGroup ? 3 : 2;
    QVERIFY(openChat(first));
    QTRY_COMPARE(shownConversations(), QStringList(firstCount, firstId));
    const qsizetype reportsBefore = viewReports().size();

    if (throughTheCard) {
        // The avatar of a message opens the sender's card; its button opens the chat with them.
        QVERIFY(push(AppRoutes::contactDetail(), QVariant::fromValue(*m_f->contacts->getContact(u"u-han"_s))));
        auto *card = m_f->homePage()->findChild<ContactDetailController *>(u"contactDetailController"_s);
        QVERIFY(card);
        QTRY_COMPARE(card->buttonText(), u"发消息"_s);
        card->pressButton();
        QTRY_COMPARE(CustomNavigator::of().navigatorState()->topRouteName(), AppRoutes::chat());
        QVERIFY(m_f->waitForNavigatorsAtRest());
    } else {
        QVERIFY(openChat(han));
    }
    QCOMPARE(openConversation(), hanChatId());
    QTRY_COMPARE(shownConversations(), QStringList(2, hanChatId()));

    if (throughTheCard) {
        QVERIFY(popTo(AppRoutes::contactDetail()));
        // Under the card: the member's chat closed; the same chat stays open on the screen below.
        QCOMPARE(openConversation(), fromGroup ? QString() : hanChatId());
    }
    QVERIFY(popTo(AppRoutes::chat()));
    QCOMPARE(openConversation(), firstId);
    QCOMPARE(topChat()->controller()->conversationId(), firstId);
    QCOMPARE(shownConversations(), QStringList(firstCount, firstId));
    QTRY_COMPARE(viewReports().constLast(), firstId + u" true"_s);
    // The first chat was never reported left.
    QVERIFY(!viewReports().mid(reportsBefore).contains(firstId + u" false"_s));
}

// An opener that shows another chat in place of the open one: the replaced
// chat's end leaves the new conversation open.
void TestChatPageStack::aChatReplacedByAnotherLeavesTheOtherOpen()
{
    // Older first: the store's later loads ask for what changed since.
    const ConversationModel han = addHanChat(2);
    const ConversationModel group = addGroup(3);
    QVERIFY(openChat(group));
    QTRY_COMPARE(shownConversations(), QStringList(3, group.info.objectId));
    NavigatorState *navigator = CustomNavigator::of().navigatorState();
    const QPointer<QQuickItem> replaced = navigator->pageAt(navigator->depth() - 1);

    m_f->chat->setCurrentConversation(han);
    QCoro::connect(navigator->pushReplacementNamed(AppRoutes::chat(), QVariant::fromValue(han)), m_f->scene.window(),
                   [](const QVariant &) {});
    QVERIFY(waitForTheEndOf(replaced));
    QCOMPARE(openConversation(), hanChatId());
    QTRY_COMPARE(shownConversations(), QStringList(2, hanChatId()));
    QTRY_COMPARE(viewReports().constLast(), hanChatId() + u" true"_s);
}

void TestChatPageStack::pagesOverTheChatLeaveTheOpenConversationAlone_data()
{
    QTest::addColumn<QString>("route");

    QTest::newRow("the group's detail") << AppRoutes::chatGroupDetail();
    QTest::newRow("a chat record") << AppRoutes::chatRecordDetail();
    QTest::newRow("forwarding a message") << AppRoutes::forwardSelection();
}

// Pages of the chat's own over it neither open nor close a conversation,
// coming or going: no report reaches the server.
void TestChatPageStack::pagesOverTheChatLeaveTheOpenConversationAlone()
{
    QFETCH(QString, route);
    const ConversationModel group = addGroup(3);
    QVERIFY(openChat(group));
    QTRY_COMPARE(shownConversations(), QStringList(3, group.info.objectId));
    const QStringList reports = viewReports();

    QVariant arguments = QVariant::fromValue(group);
    if (route == AppRoutes::chatRecordDetail())
        arguments =
            QVariantMap{{u"type"_s, u"chatRecord"_s}, {u"title"_s, u"聊天记录"_s}, {u"messages"_s, QVariantList{}}};
    if (route == AppRoutes::forwardSelection())
        arguments = QVariantMap{{u"message"_s, QVariant::fromValue(*m_f->chat->messageListModel()->messageAt(0))}};
    QVERIFY(push(route, arguments));
    QCOMPARE(openConversation(), group.info.objectId);
    QVERIFY(popTo(AppRoutes::chat()));
    QCOMPARE(openConversation(), group.info.objectId);
    QCOMPARE(shownConversations(), QStringList(3, group.info.objectId));
    QCOMPARE(viewReports(), reports);
}

void TestChatPageStack::aChatNotOpenStaysClosedWhenUncovered_data()
{
    QTest::addColumn<bool>("openedByItsOpener");

    QTest::newRow("deleted while covered") << true;
    QTest::newRow("never opened by its opener") << false;
}

// A chat uncovered again opens no conversation of its own accord: one deleted
// while a page covered it, or one its opener never made the open one, stays
// closed.
void TestChatPageStack::aChatNotOpenStaysClosedWhenUncovered()
{
    QFETCH(bool, openedByItsOpener);
    const ConversationModel group = addGroup(3);
    if (openedByItsOpener) {
        QVERIFY(openChat(group));
        QTRY_COMPARE(shownConversations(), QStringList(3, group.info.objectId));
    } else {
        QVERIFY(push(AppRoutes::chat(), QVariant::fromValue(group)));
        QTRY_COMPARE(m_f->chat->messages(group.info.objectId).size(), 3);
    }
    QVERIFY(push(AppRoutes::chatGroupDetail(), QVariant::fromValue(group)));
    if (openedByItsOpener) {
        QVERIFY(runTask(m_f->chat->deleteConversation(group.objectId)));
        QVERIFY(openConversation().isEmpty());
        QTRY_COMPARE(viewReports().constLast(), group.info.objectId + u" false"_s);
    }
    const QStringList reports = viewReports();

    QVERIFY(popTo(AppRoutes::chat()));
    QVERIFY(openConversation().isEmpty());
    QVERIFY(shownConversations().isEmpty());
    QCOMPARE(viewReports(), reports);
}

BREVANT_TEST_MAIN(TestChatPageStack)
#include "tst_chat_page_stack.moc"
