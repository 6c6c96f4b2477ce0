#include "chat_page_fixture.h"
#include "core/services/read_message_store.h"
#include "core/utils/conversation_ids.h"
#include "fake_chat_routes.h"
#include "features/chat/message_copy_shortcut.h"
#include "features/chat/message_list_model.h"
#include "features/chat/message_visibility_tracker.h"
#include "features/chat/reversed_list_scroll.h"
#include "features/chat/widgets/message_types/text_message_hover_registry.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QDateTime kReadingTime(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC);

QString readingChatId()
{
    return getSingleConversationInfoId(SessionFixture::liLei().objectId, u"u-han"_s);
}
} // namespace

// The message list's own duties over the chat store: which rows it reports
// to the read store (drawn ones only), whether it starts shrink-wrapped from
// the top, and the copy shortcut over a hovered text message.
class TestMessageListReading : public QObject, private ChatPageFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void onlyDrawnRowsAreReported();
    void layoutDecision_data();
    void layoutDecision();
    void copyShortcut_data();
    void copyShortcut();

private:
    // A one-to-one chat with `count` messages, loaded and shown on the page.
    void openChat(int count);
    // The ids of the rows the read store reported, by the server's "message/batchRead" ranges.
    QStringList reportedRange();

    std::unique_ptr<ReadMessageStore> m_reads;
    std::unique_ptr<MessageVisibilityTracker> m_tracker;
};

void TestMessageListReading::init()
{
    QVERIFY(startChatSession());
    m_f->session.session.routes.addAccount(
        {.objectId = u"u-han"_s, .account = u"han"_s, .password = u"Pass-2024"_s, .nickname = u"韩梅梅"_s});
    m_reads = std::make_unique<ReadMessageStore>(m_f->messageApi, m_f->session.session.api,
                                                 ReadMessageStoreTimings{.quietPeriod = std::chrono::hours(1)});
}

void TestMessageListReading::cleanup()
{
    m_tracker.reset();
    m_reads.reset();
    stopChatSession();
}

void TestMessageListReading::openChat(int count)
{
    QJsonObject record = FakeChatRoutes::conversationRecord(u"c-reading"_s, readingChatId(), kReadingTime);
    record.insert(u"type"_s, u"single"_s);
    QJsonObject info = record.value("info"_L1).toObject();
    info.insert(u"type"_s, u"single"_s);
    info.insert(u"members"_s, QJsonArray{SessionFixture::liLei().objectId, u"u-han"_s});
    record.insert(u"info"_s, info);
    m_f->chatRoutes.addConversation(record);
    for (int i = 0; i < count; ++i)
        m_f->chatRoutes.model().addMessage(
            {{u"conversationId"_s, readingChatId()},
             {u"userId"_s, u"u-han"_s},
             {u"content"_s, QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"第%1条"_s.arg(i)}}},
             {u"createdAt"_s, IsoDateTime::fromDateTime(kReadingTime.addSecs(60 * i)).toString()}});
    runTask(m_f->chat->loadConversations());
    const std::optional<ConversationModel> conversation = m_f->chat->getConversation(readingChatId());
    QVERIFY(conversation);
    buildChatPage(*conversation);
    runTask(m_f->chat->loadMessages(readingChatId()));
    QTRY_COMPARE(list()->property("count").toInt(), int(std::min<qsizetype>(count, 20)));
    settle();
}

QStringList TestMessageListReading::reportedRange()
{
    const QString path = QString::fromLatin1(FakeChatRoutes::kBatchReadPath);
    const qsizetype before = m_f->server.requestsTo(path).size();
    const SharedResult<> flushed = m_reads->flush();
    QTest::qWaitFor([&flushed] { return flushed.isSettled(); });
    const auto requests = m_f->server.requestsTo(path);
    QStringList ranges;
    for (qsizetype i = before; i < requests.size(); ++i) {
        const QJsonObject body = requests.at(i).json().toObject();
        ranges.append(body.value("from"_L1).toObject().value("objectId"_L1).toString() + u".."_s +
                      body.value("to"_L1).toObject().value("objectId"_L1).toString());
    }
    return ranges;
}

void TestMessageListReading::onlyDrawnRowsAreReported()
{
    openChat(20);
    // 560 px of 40 px rows: the newest 14 are drawn; the cache holds more.
    list()->setProperty("cacheBuffer", 500);
    m_tracker = std::make_unique<MessageVisibilityTracker>(*m_reads);
    m_tracker->setModel(m_f->chat->messageListModel());
    m_tracker->setConversationId(readingChatId());
    m_tracker->setList(list());
    settle();
    settle();
    const QList<MessageModel> messages = m_f->chat->messages(readingChatId());
    QCOMPARE(MessageVisibilityTracker::visibleRows(list()), QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    QCOMPARE(reportedRange(), QStringList{messages.at(13).objectId + u".."_s + messages.at(0).objectId});

    // Scrolled to the oldest end: those rows now; the ones seen before are not sent again.
    ReversedListScroll::jumpTo(list(), ReversedListScroll::maxExtent(list()));
    settle();
    settle();
    QCOMPARE(reportedRange(), QStringList{messages.at(19).objectId + u".."_s + messages.at(14).objectId});
    ReversedListScroll::jumpTo(list(), 0);
    settle();
    settle();
    QCOMPARE(reportedRange(), QStringList());
}

void TestMessageListReading::layoutDecision_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("first");
    QTest::addColumn<bool>("afterTheFrame");

    // 14 rows fill the 560 px list.
    QTest::newRow("8 that fit: from the top") << 8 << true << true;
    QTest::newRow("9 that fit: anchored first, then from the top") << 9 << false << true;
    QTest::newRow("20 that overflow: anchored") << 20 << false << false;
}

void TestMessageListReading::layoutDecision()
{
    QFETCH(int, count);
    QFETCH(bool, first);
    QFETCH(bool, afterTheFrame);
    openChat(count);
    int changes = 0;
    m_controller->addListener([&changes] { ++changes; });
    QCOMPARE(m_controller->resolveMessageListLayout(count), first);
    settle();
    settle();
    QCOMPARE(m_controller->shrinkWrapMessageList(), afterTheFrame);
    QCOMPARE(changes, first == afterTheFrame ? 0 : 1);
    // Later calls keep the decision the frames made.
    QCOMPARE(m_controller->resolveMessageListLayout(count + 1), afterTheFrame);
}

void TestMessageListReading::copyShortcut_data()
{
    QTest::addColumn<QString>("hovered");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("inTheField");
    QTest::addColumn<bool>("copies");

    QTest::newRow("Ctrl+C over a message") << u"复制这条"_s << int(Qt::ControlModifier) << false << true;
    QTest::newRow("Meta+C over a message") << u"复制这条"_s << int(Qt::MetaModifier) << false << true;
    QTest::newRow("Ctrl+Shift+C") << u"复制这条"_s << int(Qt::ControlModifier | Qt::ShiftModifier) << false << false;
    QTest::newRow("over no message") << QString() << int(Qt::ControlModifier) << false << false;
    QTest::newRow("the field has the focus") << u"复制这条"_s << int(Qt::ControlModifier) << true << false;
}

void TestMessageListReading::copyShortcut()
{
    QFETCH(QString, hovered);
    QFETCH(int, modifiers);
    QFETCH(bool, inTheField);
    QFETCH(bool, copies);
    openChat(3);
    MessageCopyShortcut shortcut(list());
    QGuiApplication::clipboard()->setText(u"之前的"_s);
    TextMessageHoverRegistry::instance().enter(u"x"_s);
    TextMessageHoverRegistry::instance().exit(u"x"_s);
    if (!hovered.isEmpty()) TextMessageHoverRegistry::instance().enter(hovered);
    if (inTheField) {
        field()->setProperty("text", u"输入框里的字"_s);
        field()->forceActiveFocus();
    } else {
        list()->forceActiveFocus();
    }
    QTest::keyClick(m_f->scene.window(), Qt::Key_C, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(QGuiApplication::clipboard()->text() == hovered, copies);
    if (copies) QTRY_COMPARE(m_snacks->messages(), QStringList{u"消息已复制"_s});
    if (!copies) QCOMPARE(QGuiApplication::clipboard()->text(), u"之前的"_s);
    TextMessageHoverRegistry::instance().exit(hovered);
}

BREVANT_TEST_MAIN(TestMessageListReading)
#include "tst_message_list_reading.moc"
