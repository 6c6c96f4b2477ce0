#include "chat_page_fixture.h"
#include "core/services/read_message_store.h"
#include "core/utils/conversation_ids.h"
#include "fake_chat_routes.h"
#include "features/chat/message_list_model.h"
#include "features/chat/reversed_list_scroll.h"
#include "features/chat/widgets/message_types/text_message_hover_registry.h"
#include "quick_item_lookup.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

#include <set>

using namespace Qt::StringLiterals;

namespace {
const QDateTime kReadingTime(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC);

QString readingChatId()
{
    return getSingleConversationInfoId(SessionFixture::liLei().objectId, u"u-han"_s);
}

// How the open conversation differs from a plain one-to-one chat.
struct ReadingChat
{
    bool group = false;
    QString noticeText; // empty: no notice
    bool noticeRead = false;
    int pinnedIndex = -1;        // the oldest-first index of a message pinned by the server
    QList<QJsonObject> contents; // oldest first; none: texts "第<i>条"
    bool mixedSenders = false;   // every other message the user's own
};
} // namespace

// The chat screen's message list over the chat store and the fake server:
// which rows it reports to the read store (drawn ones only, each once),
// whether it starts at the top, the notice and pinned-message bar, the empty
// conversation, what its rows hand to the screen, and the copy shortcut over
// a hovered text message; and that the list, scrolled far and left alone,
// draws nothing more.
class TestMessageListReading : public QObject, private ChatPageFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void scrollingReportsEachDrawnRowOnce();
    void aRowShowingAnotherMessageIsReported();
    void aListAtRestDrawsNothing();
    void layoutDecision_data();
    void layoutDecision();
    void noticeBar_data();
    void noticeBar();
    void anEmptyConversation();
    void rowsHandTheScreenTheirActions();
    void copyShortcut_data();
    void copyShortcut();
    void aGroupForLookingAt();

public slots:
    // Not a test: hears the list's count.
    void noteFirstDecision()
    {
        if (!m_firstDecision && list()->property("count").toInt() > 0)
            m_firstDecision = messages()->property("shrinkWrap").toBool();
    }

private:
    // A conversation with `count` messages (the peer's, a minute apart), all
    // loaded and shown by the screen's message list.
    void openChat(int count, const ReadingChat &chat = {});
    // The ids of the rows the read store reported since the last call, by
    // the server's "message/batchRead" ranges, newest first.
    QStringList reportedIds();
    // The rows whose delegate lies at least partly inside the list's viewport.
    std::set<int> rowsOnScreen() const;
    QQuickItem *rowAt(int index) const;

    std::unique_ptr<ReadMessageStore> m_reads;
    QString m_chatId;
    std::optional<bool> m_firstDecision;
};

void TestMessageListReading::init()
{
    QVERIFY(startChatSession());
    addPeerAccounts();
    // Reports wait for the test's flush.
    m_reads = std::make_unique<ReadMessageStore>(m_f->messageApi, m_f->session.session.api,
                                                 ReadMessageStoreTimings{.quietPeriod = std::chrono::hours(1)});
    m_f->chat->setReadMessageStore(*m_reads);
}

void TestMessageListReading::cleanup()
{
    stopChatSession();
    m_reads.reset();
}

void TestMessageListReading::openChat(int count, const ReadingChat &chat)
{
    const QString self = SessionFixture::liLei().objectId;
    if (chat.group) {
        const QJsonObject created = m_f->chatRoutes.model().createGroup(self, {u"u-han"_s, u"u-wei"_s}, u"读书会"_s);
        m_chatId = created.value("info"_L1).toObject().value("objectId"_L1).toString();
    } else {
        m_chatId = readingChatId();
        QJsonObject record = FakeChatRoutes::conversationRecord(u"c-reading"_s, m_chatId, kReadingTime);
        record.insert(u"type"_s, u"single"_s);
        QJsonObject info = record.value("info"_L1).toObject();
        info.insert(u"type"_s, u"single"_s);
        info.insert(u"members"_s, QJsonArray{self, u"u-han"_s});
        record.insert(u"info"_s, info);
        m_f->chatRoutes.addConversation(record);
    }
    if (!chat.noticeText.isEmpty())
        m_f->chatRoutes.model().updateInfo(
            self, m_chatId, {{u"notice"_s, QJsonObject{{u"objectId"_s, u"n-1"_s}, {u"text"_s, chat.noticeText}}}});
    for (int i = 0; i < count; ++i) {
        QJsonObject content = chat.contents.isEmpty()
                                  ? QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"第%1条"_s.arg(i)}}
                                  : chat.contents.at(i);
        if (i == chat.pinnedIndex) content.insert(u"isPinned"_s, true);
        m_f->chatRoutes.model().addMessage(
            {{u"conversationId"_s, m_chatId},
             {u"userId"_s, chat.mixedSenders && i % 2 ? self : u"u-han"_s},
             {u"nickname"_s, u"旧昵称"_s},
             {u"content"_s, content},
             {u"createdAt"_s, IsoDateTime::fromDateTime(kReadingTime.addSecs(60 * i)).toString()}});
    }
    runTask(m_f->chat->loadConversations());
    std::optional<ConversationModel> conversation = m_f->chat->getConversation(m_chatId);
    QVERIFY(conversation);
    if (chat.noticeRead) conversation->readNoticeId = u"n-1"_s;
    buildChatPage(*conversation, PageKind::messageList);
    // What the list decided when its first rows came.
    m_firstDecision.reset();
    connect(list(), SIGNAL(countChanged()), this, SLOT(noteFirstDecision()));
    runTask(m_f->chat->loadMessages(m_chatId));
    while (!m_f->chat->messages(m_chatId).isEmpty() && m_f->chat->hasMoreMessages(m_chatId)) {
        const MessageModel oldest = m_f->chat->messages(m_chatId).constLast();
        runTask(m_f->chat->loadMoreMessages(m_chatId, oldest.createdAt, oldest.objectId, {}));
    }
    QTRY_COMPARE(list()->property("count").toInt(), count);
    settle();
    settle();
}

QStringList TestMessageListReading::reportedIds()
{
    const QString path = QString::fromLatin1(FakeChatRoutes::kBatchReadPath);
    const qsizetype before = m_f->server.requestsTo(path).size();
    const SharedResult<> flushed = m_reads->flush();
    if (!QTest::qWaitFor([&flushed] { return flushed.isSettled(); })) return {};
    const auto requests = m_f->server.requestsTo(path);
    const QList<MessageModel> messages = m_f->chat->messages(m_chatId);
    const auto indexOf = [&messages](const QString &id) {
        for (int i = 0; i < messages.size(); ++i)
            if (messages.at(i).objectId == id) return i;
        return -1;
    };
    QStringList ids;
    for (qsizetype i = before; i < requests.size(); ++i) {
        const QJsonObject body = requests.at(i).json().toObject();
        const int newest = indexOf(body.value("to"_L1).toObject().value("objectId"_L1).toString());
        const int oldest = indexOf(body.value("from"_L1).toObject().value("objectId"_L1).toString());
        if (newest < 0 || oldest < newest) {
            ids.append(u"<bad range>"_s);
            continue;
        }
        for (int row = newest; row <= oldest; ++row)
            ids.append(messages.at(row).objectId);
    }
    return ids;
}

QQuickItem *TestMessageListReading::rowAt(int index) const
{
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(list(), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
    return item;
}

std::set<int> TestMessageListReading::rowsOnScreen() const
{
    std::set<int> rows;
    const int count = list()->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem *item = rowAt(i);
        if (!item || !item->isVisible()) continue;
        const qreal top = item->mapToItem(list(), QPointF(0, 0)).y();
        if (top < list()->height() && top + item->height() > 0) rows.insert(i);
    }
    return rows;
}

void TestMessageListReading::scrollingReportsEachDrawnRowOnce()
{
    openChat(200);
    const QList<MessageModel> messages = m_f->chat->messages(m_chatId);
    QStringList seen;
    qreal offset = 0;
    const qreal end = ReversedListScroll::maxExtent(list());
    QVERIFY(end > 2000);
    while (true) {
        const std::set<int> onScreen = rowsOnScreen();
        QVERIFY(!onScreen.empty());
        const QStringList reported = reportedIds();
        for (const QString &id : reported) {
            QVERIFY2(!seen.contains(id), qPrintable(u"reported twice: "_s + id));
            const auto row = std::find_if(messages.cbegin(), messages.cend(),
                                          [&id](const MessageModel &message) { return message.objectId == id; });
            QVERIFY2(row != messages.cend(), qPrintable(id));
            QVERIFY2(
                onScreen.count(int(row - messages.cbegin())),
                qPrintable(u"reported off screen: row %1 at offset %2"_s.arg(row - messages.cbegin()).arg(offset)));
        }
        seen += reported;
        if (offset >= end) break;
        // Half a viewport at a time: every row passes through the view.
        offset = std::min(end, offset + list()->height() / 2);
        ReversedListScroll::jumpTo(list(), offset);
        settle();
        settle();
    }
    QCOMPARE(seen.size(), 200);

    // Back to the newest end: all of it was reported before.
    ReversedListScroll::jumpTo(list(), 0);
    settle();
    settle();
    QCOMPARE(reportedIds(), QStringList());
}

// At the newest end, the newest message deleted: the same rows are drawn as
// before, now showing the next older messages, and the one that came into
// view at the top is reported.
void TestMessageListReading::aRowShowingAnotherMessageIsReported()
{
    openChat(30);
    QVERIFY(!reportedIds().isEmpty());
    const std::set<int> before = rowsOnScreen();
    QVERIFY(before.size() > 2 && *before.rbegin() < 28);
    const QString newest = m_f->chat->messages(m_chatId).constFirst().objectId;
    QVERIFY(runTask(m_f->chat->deleteMessages(m_chatId, {newest})));
    QTRY_COMPARE(list()->property("count").toInt(), 29);
    settle();
    settle();
    QCOMPARE(rowsOnScreen(), before);
    QCOMPARE(reportedIds(), QStringList{m_f->chat->messages(m_chatId).at(*before.rbegin()).objectId});
}

// Scrolled to the oldest end and left alone, the list draws no more frames.
// Its current row is the newest, far below: an item chasing that row
// (ListView's highlight, drawn or not) would keep the window drawing a
// frame at every step until it got there.
void TestMessageListReading::aListAtRestDrawsNothing()
{
    // Rows of different heights: the list places its rows off screen by an
    // estimate that moves as it lays out rows of other heights.
    ReadingChat chat;
    for (int i = 0; i < 200; ++i)
        chat.contents.append({{u"type"_s, u"text"_s}, {u"text"_s, u"第%1条"_s.arg(i).repeated(1 + (i % 7) * 12)}});
    openChat(200, chat);
    // Opened again, the conversation's rows are there when the list gets them.
    std::optional<ConversationModel> conversation = m_f->chat->getConversation(m_chatId);
    QVERIFY(conversation);
    buildChatPage(*conversation, PageKind::messageList);
    QTRY_COMPARE(list()->property("count").toInt(), 200);
    settle();
    const qreal end = ReversedListScroll::maxExtent(list());
    QVERIFY(end > 2000);
    ReversedListScroll::jumpTo(list(), end);
    settle();
    settle();
    QTest::qWait(200);

    QCOMPARE(QmlScene::framesDrawnWithin(m_f->scene.window(), 500), 0);
}

void TestMessageListReading::layoutDecision_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("first");
    QTest::addColumn<bool>("afterTheFrame");

    // About ten rows fill the 560 px list.
    QTest::newRow("8 that fit: from the top") << 8 << true << true;
    QTest::newRow("9 that fit: anchored first, then from the top") << 9 << false << true;
    QTest::newRow("30 that overflow: anchored") << 30 << false << false;
}

void TestMessageListReading::layoutDecision()
{
    QFETCH(int, count);
    QFETCH(bool, first);
    QFETCH(bool, afterTheFrame);
    // The shrink-wrapped height follows the rows without looping through the layout.
    QTest::failOnWarning(QRegularExpression(u"Binding loop detected"_s));
    openChat(count);
    QCOMPARE(m_firstDecision, std::optional<bool>(first));
    QCOMPARE(m_controller->shrinkWrapMessageList(), afterTheFrame);
    const qreal area = messages()->height() - itemNamed(messages(), u"topNotifications"_s)->height() *
                                                  itemNamed(messages(), u"topNotifications"_s)->isVisible();
    if (afterTheFrame) {
        // As tall as its rows: the oldest message stands at the top of the area.
        QVERIFY(list()->height() < area);
        QCOMPARE(list()->height(), list()->property("contentHeight").toReal());
        QCOMPARE(rowAt(count - 1)->mapToItem(list(), QPointF(0, 0)).y(), 0.0);
    } else {
        QCOMPARE(list()->height(), area);
        QVERIFY(ReversedListScroll::maxExtent(list()) > 0);
    }
}

void TestMessageListReading::noticeBar_data()
{
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("barShown");
    QTest::addColumn<bool>("noticeRowShown");

    QTest::newRow("unread notice over messages") << u"周五停电"_s << false << 3 << true << true;
    QTest::newRow("read notice over messages: no bar, pinned ones neither")
        << u"周五停电"_s << true << 3 << false << false;
    QTest::newRow("no notice, none read: equal") << QString() << false << 3 << false << false;
    QTest::newRow("read notice, no messages: the bar without it") << u"周五停电"_s << true << 0 << true << false;
    QTest::newRow("unread notice, no messages") << u"周五停电"_s << false << 0 << true << true;
}

void TestMessageListReading::noticeBar()
{
    QFETCH(QString, notice);
    QFETCH(bool, read);
    QFETCH(int, count);
    QFETCH(bool, barShown);
    QFETCH(bool, noticeRowShown);
    openChat(count, {.group = true, .noticeText = notice, .noticeRead = read, .pinnedIndex = count - 1});
    QQuickItem *bar = itemNamed(messages(), u"topNotifications"_s);
    QVERIFY(bar);
    QCOMPARE(bar->isVisible(), barShown);
    QCOMPARE(itemNamed(bar, u"noticeRow"_s)->isVisible(), noticeRowShown);
    QCOMPARE(itemNamed(messages(), u"emptyMessages"_s)->isVisible(), count == 0);
    QSignalSpy called(m_page.get(), SIGNAL(called(QString, QVariant)));
    if (noticeRowShown) {
        QCOMPARE(itemNamed(bar, u"noticeRow"_s)->property("text").toString(), u"群公告: "_s + notice);
        QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {},
                          itemNamed(bar, u"noticeRow"_s)->mapToScene(QPointF(20, 20)).toPoint());
        QTRY_COMPARE(called.size(), 1);
        QCOMPARE(called.at(0).at(0).toString(), u"notice"_s);
        QCOMPARE(called.at(0).at(1).value<ConversationNotice>().objectId, u"n-1"_s);
    }
    // The newest message is pinned: its row under the notice, while the bar shows.
    if (barShown && count > 0) {
        QQuickItem *pinned = itemNamed(bar, u"pinnedRow_0"_s);
        QVERIFY(pinned);
        QCOMPARE(pinned->property("text").toString(), u"第%1条"_s.arg(count - 1));
        called.clear();
        QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {}, pinned->mapToScene(QPointF(20, 20)).toPoint());
        QTRY_COMPARE(called.size(), 1);
        QCOMPARE(called.at(0).at(0).toString(), u"pinned"_s);
        QCOMPARE(called.at(0).at(1).value<MessageModel>().objectId,
                 m_f->chat->messages(m_chatId).constFirst().objectId);
    }
}

void TestMessageListReading::anEmptyConversation()
{
    openChat(0);
    QQuickItem *empty = itemNamed(messages(), u"emptyMessages"_s);
    QVERIFY(empty && empty->isVisible());
    QCOMPARE(itemNamed(empty, u"emptyStateMessage"_s)->property("text").toString(), u"暂无消息"_s);
    QVERIFY(itemNamed(messages(), u"topNotifications"_s)->isVisible());
    QVERIFY(!list()->isVisible());
    QCOMPARE(reportedIds(), QStringList());

    // The first message replaces the placeholder.
    m_f->chatRoutes.model().addMessage({{u"conversationId"_s, m_chatId},
                                        {u"userId"_s, u"u-han"_s},
                                        {u"content"_s, QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"你好"_s}}},
                                        {u"createdAt"_s, IsoDateTime::fromDateTime(kReadingTime).toString()}});
    runTask(m_f->chat->loadMessages(m_chatId));
    QTRY_VERIFY(list()->isVisible());
    QVERIFY(!empty->isVisible());
}

void TestMessageListReading::rowsHandTheScreenTheirActions()
{
    openChat(3, {.group = true});
    QQuickItem *newest = rowAt(0);
    QVERIFY(newest);
    // The sender comes from the group's member list, not from the message,
    // and is named once, above the first (oldest) message of the run.
    QQuickItem *runStart = rowAt(2);
    QVERIFY(runStart);
    QCOMPARE(itemNamed(runStart, u"senderName"_s)->property("text").toString(), u"韩梅梅"_s);
    QVERIFY(itemNamed(runStart, u"senderName"_s)->isVisible());
    QVERIFY(!itemNamed(newest, u"senderName"_s)->isVisible());
    QSignalSpy called(m_page.get(), SIGNAL(called(QString, QVariant)));

    // A text row's menu is the message menu card: the text's own entries, then the row's.
    const auto choose = [this, newest](const QString &label) {
        QMetaObject::invokeMethod(itemNamed(newest, u"bubbleActions"_s), "showTextMessageMenu",
                                  Q_ARG(QPointF, newest->mapToScene(QPointF(10, 10))));
        QQuickItem *tile = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            for (QQuickItem *item : itemsNamed(m_f->scene.window()->contentItem(), u"messageMenuItem"_s)) {
                if (item->property("label").toString() == label) tile = item;
            }
            return tile != nullptr;
        });
        if (!shown) return false;
        QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {},
                          tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint());
        return true;
    };

    // "复制到输入框" hands the selected text (all of it) to the screen's paste.
    QVERIFY(choose(u"复制到输入框"_s));
    QTRY_COMPARE(called.size(), 1);
    QCOMPARE(called.at(0).at(0).toString(), u"paste"_s);
    QCOMPARE(called.at(0).at(1).toString(),
             m_f->chat->messages(m_chatId).constFirst().content.value("text"_L1).toString());
    called.clear();

    // "引用".
    QVERIFY(choose(u"引用"_s));
    QTRY_COMPARE(called.size(), 1);
    QCOMPARE(called.at(0).at(0).toString(), u"quote"_s);
    QCOMPARE(called.at(0).at(1).value<MessageModel>().objectId, m_f->chat->messages(m_chatId).constFirst().objectId);

    // A long press on the sender's avatar mentions them.
    called.clear();
    QQuickItem *avatar = itemNamed(runStart, u"avatarArea"_s);
    QVERIFY(avatar && avatar->isEnabled());
    const QPoint at = avatar->mapToScene(QPointF(20, 20)).toPoint();
    QTest::mousePress(m_f->scene.window(), Qt::LeftButton, {}, at);
    QTRY_COMPARE(called.size(), 1);
    QTest::mouseRelease(m_f->scene.window(), Qt::LeftButton, {}, at);
    QCOMPARE(called.at(0).at(0).toString(), u"mention"_s);
    QCOMPARE(called.at(0).at(1).value<UserModel>().objectId, u"u-han"_s);

    // "多选" selects the row through the controller.
    QVERIFY(choose(u"多选"_s));
    QTRY_VERIFY(m_controller->isMultiSelectMode());
    QVERIFY(m_controller->isMessageSelected(m_f->chat->messages(m_chatId).constFirst().objectId));
    QTRY_VERIFY(itemNamed(rowAt(0), u"selectionTick"_s)->isVisible());
    QCOMPARE(rowAt(0)->property("selected").toBool(), true);
    QCOMPARE(rowAt(1)->property("selected").toBool(), false);
}

void TestMessageListReading::copyShortcut_data()
{
    QTest::addColumn<bool>("overAText");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("inTheField");
    QTest::addColumn<bool>("copies");

    QTest::newRow("Ctrl+C over a message") << true << int(Qt::ControlModifier) << false << true;
    QTest::newRow("Meta+C over a message") << true << int(Qt::MetaModifier) << false << true;
    QTest::newRow("Ctrl+Shift+C") << true << int(Qt::ControlModifier | Qt::ShiftModifier) << false << false;
    QTest::newRow("Ctrl+Alt+C") << true << int(Qt::ControlModifier | Qt::AltModifier) << false << false;
    QTest::newRow("over no message") << false << int(Qt::ControlModifier) << false << false;
    QTest::newRow("the field has the focus") << true << int(Qt::ControlModifier) << true << false;
}

void TestMessageListReading::copyShortcut()
{
    QFETCH(bool, overAText);
    QFETCH(int, modifiers);
    QFETCH(bool, inTheField);
    QFETCH(bool, copies);
    openChat(3);
    QGuiApplication::clipboard()->setText(u"之前的"_s);
    // The pointer over the newest message's text, or over the field.
    QQuickItem *text = itemNamed(rowAt(0), u"textContent"_s);
    QVERIFY(text);
    const QPoint over = overAText ? text->mapToScene(QPointF(4, text->height() / 2)).toPoint()
                                  : field()->mapToScene(QPointF(10, 10)).toPoint();
    QTest::mouseMove(m_f->scene.window(), over);
    QTRY_COMPARE(TextMessageHoverRegistry::instance().hoveredText(), overAText ? u"第2条"_s : QString());
    if (inTheField) {
        field()->setProperty("text", u"输入框里的字"_s);
        field()->forceActiveFocus();
    } else {
        list()->forceActiveFocus();
    }
    QTest::keyClick(m_f->scene.window(), Qt::Key_C, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(QGuiApplication::clipboard()->text(), copies ? u"第2条"_s : u"之前的"_s);
    if (copies) QTRY_COMPARE(m_snacks->messages(), QStringList{u"消息已复制"_s});
    QTest::mouseMove(m_f->scene.window(), QPoint(1, 599));
}

// Rows of several kinds in a group under its notice and a pinned message,
// saved for looking at.
void TestMessageListReading::aGroupForLookingAt()
{
    const QList<QJsonObject> contents{
        {{u"type"_s, u"text"_s}, {u"text"_s, u"周末一起去爬山吗？"_s}},
        {{u"type"_s, u"text"_s}, {u"text"_s, u"好呀，几点出发"_s}},
        {{u"type"_s, u"image"_s}, {u"url"_s, u"/upload/mountain.png"_s}},
        {{u"type"_s, u"file"_s}, {u"fileName"_s, u"路线.pdf"_s}, {u"fileSize"_s, 204800}},
        {{u"type"_s, u"audio"_s}, {u"duration"_s, 7}},
        {{u"type"_s, u"callHangup"_s}, {u"callType"_s, u"voice"_s}, {u"duration"_s, 65}},
        {{u"type"_s, u"text"_s}, {u"text"_s, u"八点在东门集合"_s}},
    };
    openChat(int(contents.size()), {.group = true,
                                    .noticeText = u"本周六上午八点东门集合，请带好水和午饭"_s,
                                    .pinnedIndex = 6,
                                    .contents = contents,
                                    .mixedSenders = true});
    QVERIFY(itemNamed(messages(), u"noticeRow"_s)->isVisible());
    QVERIFY(itemNamed(messages(), u"pinnedRow_0"_s));
    QVERIFY(itemNamed(rowAt(1), u"callContent"_s));
    const QString shots = QDir::temp().filePath(u"brevant-chat-screens"_s);
    QDir().mkpath(shots);
    QVERIFY(m_f->scene.window()->grabWindow().save(QDir(shots).filePath(u"message-list-group.png"_s)));
}

BREVANT_TEST_MAIN(TestMessageListReading)
#include "tst_message_list_reading.moc"
