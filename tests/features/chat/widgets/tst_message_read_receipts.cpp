/*
 * Opens a chat with one message of the peer's and one of the user's, then checks the read label
 * beside the user's bubble and the dialog it opens. Each test has its own fake server: readers are
 * added there before the dialog opens, the dialog's list model fetches them in pages of 50, and
 * the recorded request bodies show which offsets were asked for. Those offsets are how the tests
 * prove that a page was fetched once, fetched again, or not fetched at all.
 */
#include "../message_rows_fixture.h"
#include "core/utils/logger.h"
#include "fake_chat_routes.h"
#include "features/chat/read_counts_notifier.h"
#include "quick_item_lookup.h"
#include "test_registry.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QDir>
#include <QJsonObject>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

// The read state beside the user's own bubbles and the dialog of who read a
// message, over the chat store and the fake server: the label by chat kind
// and count, the conversation's counts raising it, and the dialog's pages as
// the list scrolls, its failure and retry, and its rows.
class TestMessageReadReceipts : public QObject, private MessageRowsFixture
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(startRows()); }
    void cleanup() { stopRows(); }

    void labelByChatAndCount_data();
    void labelByChatAndCount();
    void readersLoadPageByPageAsTheListScrolls();
    void aRefusedFirstPageOffersTheRetry();
    void noSecondRequestWhileAPageLoads();
    void screenshotsOfTheDialog();

private:
    // One message of the peer's and, newest, one of the user's that `ownCount` members read.
    void openOwnMessage(int ownCount, bool group);
    // The store keeps the newest message first, so this is the user's message, shown as row 0. The
    // chat must already be open, as constFirst needs a list that is not empty.
    QString ownMessageId() const { return m_f->chat->messages(rowsChatId()).constFirst().objectId; }
    QQuickItem *label() const { return rowItem(0, u"readStateLabel"_s); }
    QQuickItem *windowItem(const QString &name) const { return itemNamed(m_f->scene.window()->contentItem(), name); }
    QObject *pager() const;
    void openDialog();
    // Scrolls the readers to their end.
    void scrollToEnd();
    // One entry per request in the order of arrival; -1 stands for a body without a numeric
    // offset.
    QList<int> requestedOffsets() const;
};

void TestMessageReadReceipts::openOwnMessage(int ownCount, bool group)
{
    // The messages are given oldest first and the read counts follow the same order: 0 for the
    // peer's, ownCount for the user's.
    openRows({QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"他的"_s}},
              QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"我的"_s}}},
             {0, ownCount});
    // The chat kind is set on the list after the rows exist, so they are left to settle once more
    // before a test reads the label.
    m_list->setProperty("rowContext", QVariantMap{{u"conversationId"_s, rowsChatId()}, {u"isGroupChat"_s, group}});
    settle();
}

// The object that loads the pages is the list's own model, so it can be reached only while the
// dialog shows its list; otherwise this returns null.
QObject *TestMessageReadReceipts::pager() const
{
    QQuickItem *list = windowItem(u"readReceiptsList"_s);
    return list ? list->property("model").value<QObject *>() : nullptr;
}

void TestMessageReadReceipts::openDialog()
{
    QVERIFY(label());
    clickCentre(label());
    QTRY_VERIFY(windowItem(u"readReceiptsTitle"_s));
}

void TestMessageReadReceipts::scrollToEnd()
{
    QQuickItem *list = windowItem(u"readReceiptsList"_s);
    QVERIFY(list);
    // A ListView's content need not start at 0, so originY is added. With a content height of
    // 3000, a view of 500 and an origin of -40, the end is 2460. The result holds only for the
    // rows loaded now, so each new page needs another call.
    const qreal end = list->property("contentHeight").toReal() - list->height() + list->property("originY").toReal();
    list->setProperty("contentY", end);
}

QList<int> TestMessageReadReceipts::requestedOffsets() const
{
    QList<int> offsets;
    for (const QJsonObject &body :
         m_f->chatRoutes.requestBodies(QString::fromLatin1(FakeChatRoutes::kReadReceiptsPath)))
        offsets.append(body.value("offset"_L1).toInt(-1));
    return offsets;
}

void TestMessageReadReceipts::labelByChatAndCount_data()
{
    QTest::addColumn<bool>("group");
    QTest::addColumn<int>("ownCount");
    QTest::addColumn<int>("mapCount");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("tappable");
    // In a group the larger of the message's own count and the conversation's count wins: 3 over 2
    // gives 3, and 5 over 3 gives 5. A one-to-one chat shows no number, so a count of 2 reads just
    // 已读. With nobody having read it, the label must not open the dialog.
    QTest::newRow("group: own 3 over map 2") << true << 3 << 2 << u"3 人已读"_s << true;
    QTest::newRow("group: map 5 over own 3") << true << 3 << 5 << u"5 人已读"_s << true;
    QTest::newRow("group: nobody") << true << 0 << 0 << u"未读"_s << false;
    QTest::newRow("one-to-one: read") << false << 2 << 0 << u"已读"_s << true;
    QTest::newRow("one-to-one: nobody") << false << 0 << 0 << u"未读"_s << false;
}

void TestMessageReadReceipts::labelByChatAndCount()
{
    QFETCH(bool, group);
    QFETCH(int, ownCount);
    QFETCH(int, mapCount);
    QFETCH(QString, text);
    QFETCH(bool, tappable);
    openOwnMessage(ownCount, group);
    QVERIFY(label());
    // The conversation's counts change as reads are reported; the row follows without a reload.
    if (mapCount > 0) m_f->chat->readCountsOf(rowsChatId())->setValue({{ownMessageId(), mapCount}});
    QTRY_COMPARE(label()->property("text").toString(), text);
    // Row 1 is the peer's message, which carries no read label.
    QVERIFY(!rowItem(1, u"readStateLabel"_s));
    // On the bubble's left, 6 apart, their bottoms aligned.
    const QRectF bubble = rowItem(0, u"bubble"_s)->mapRectToScene(QRectF(QPointF(), rowItem(0, u"bubble"_s)->size()));
    const QRectF shown = label()->mapRectToScene(QRectF(QPointF(), label()->size()));
    QCOMPARE(shown.right() + 6, bubble.left());
    QCOMPARE(shown.bottom(), bubble.bottom());

    // Named for assistive technology: a button when it opens the list.
    const QStringList entries = accessibleEntries(m_f->scene.window());
    // Entries are written as the role's number, a colon and the name, so the role is compared as
    // an integer.
    const int role = int(tappable ? QAccessible::Button : QAccessible::StaticText);
    QVERIFY2(entries.contains(u"%1:%2"_s.arg(role).arg(text)), qPrintable(entries.join(u", "_s)));

    clickCentre(label());
    if (tappable) {
        QTRY_VERIFY(windowItem(u"readReceiptsTitle"_s));
    } else {
        // An absence cannot be polled for, so the dialog gets a fixed time to appear. The empty
        // list of offsets then shows that no request was sent either.
        QTest::qWait(200);
        QVERIFY(!windowItem(u"readReceiptsTitle"_s));
        QCOMPARE(requestedOffsets(), QList<int>());
    }
}

void TestMessageReadReceipts::readersLoadPageByPageAsTheListScrolls()
{
    openOwnMessage(3, true);
    // The server holds 120 readers while the message itself says 3, so the title can show 120 only
    // by taking the total from the server's answer.
    m_f->chatRoutes.model().addReaders(rowsChatId(), ownMessageId(),
                                       FakeChatRoutes::sampleReaders(120, kRowsTime.addSecs(3600)));
    openDialog();
    // Stays attached for the rest of the test and fails it if a page is inserted in a way that
    // breaks the item model's rules.
    QAbstractItemModelTester tester(qobject_cast<QAbstractItemModel *>(pager()));
    QTRY_COMPARE(pager()->property("count").toInt(), 50);
    // The server's total, not the rows held.
    QCOMPARE(windowItem(u"readReceiptsTitle"_s)->property("text").toString(), u"120 人已读"_s);
    QCOMPARE(requestedOffsets(), QList<int>({0}));
    QVERIFY(pager()->property("hasMore").toBool());

    scrollToEnd();
    QTRY_COMPARE(pager()->property("count").toInt(), 100);
    scrollToEnd();
    QTRY_COMPARE(pager()->property("count").toInt(), 120);
    // Each offset is the number of rows already held: 0, then 50, then 100. The last page brings
    // 20 rows, which makes 120 and ends the paging.
    QCOMPARE(requestedOffsets(), QList<int>({0, 50, 100}));
    QVERIFY(!pager()->property("hasMore").toBool());
    scrollToEnd();
    QQuickItem *end = nullptr;
    // The item is looked up anew on each poll, as it need not exist at the first one.
    QTRY_VERIFY((end = windowItem(u"readReceiptsEnd"_s)) && end->isVisible());
    QCOMPARE(end->property("text").toString(), u"没有更多了"_s);
    // Time for a fourth request to arrive, if scrolling past the last page sent one.
    QTest::qWait(100);
    QCOMPARE(requestedOffsets().size(), 3);

    // Reader 8 has no nickname: listed under the id; reader 10 has no time.
    const QAbstractItemModel *model = qobject_cast<QAbstractItemModel *>(pager());
    // Finds a role's number by its name, so the test needs none of the model's own constants. A
    // misspelt name gives 0, which is Qt::DisplayRole.
    const auto role = [model](const char *name) { return model->roleNames().key(name); };
    // Rows count from 0 and readers from 1, so reader 8 is at index 7.
    QCOMPARE(model->data(model->index(7, 0), role("displayName")).toString(), u"reader-008"_s);
    QCOMPARE(model->data(model->index(8, 0), role("displayName")).toString(), u"成员9"_s);
    QVERIFY(!model->data(model->index(8, 0), role("readAtText")).toString().isEmpty());
    QCOMPARE(model->data(model->index(9, 0), role("readAtText")).toString(), QString());

    // Each row is read out by its name and, when it has one, its time: the last reader has neither nickname nor time.
    QList<QString> rows;
    // A ListView creates items only around the visible part, so the rows checked are the last
    // ones, where the list now stands.
    for (const QString &entry : accessibleEntries(m_f->scene.window()))
        if (entry.startsWith(u"%1:"_s.arg(int(QAccessible::ListItem)))) rows.append(entry);
    QVERIFY2(rows.contains(u"%1:reader-120"_s.arg(int(QAccessible::ListItem))), qPrintable(rows.join(u", "_s)));
    // Index 118 is reader 119, who has both a nickname and a time; the two are joined by a
    // full-width comma.
    const QString nearEnd = u"%1:成员119，%2"_s.arg(int(QAccessible::ListItem))
                                .arg(model->data(model->index(118, 0), role("readAtText")).toString());
    QVERIFY2(rows.contains(nearEnd), qPrintable(rows.join(u", "_s)));

    // Closing the dialog keeps nothing.
    clickCentre(windowItem(u"readReceiptsClose"_s));
    QTRY_VERIFY(!windowItem(u"readReceiptsTitle"_s));
}

void TestMessageReadReceipts::aRefusedFirstPageOffersTheRetry()
{
    openOwnMessage(3, true);
    m_f->chatRoutes.model().addReaders(rowsChatId(), ownMessageId(),
                                       FakeChatRoutes::sampleReaders(3, kRowsTime.addSecs(3600)));
    // Only the next request is refused, so the retry succeeds without any change to the server.
    m_f->chatRoutes.refuseNextReadReceipts();
    QStringList logged;
    Logger::setWriterForTesting([&logged](const QString &line) { logged.append(line); });
    openDialog();
    QQuickItem *retry = nullptr;
    QTRY_VERIFY((retry = windowItem(u"readReceiptsRetry"_s)) && retry->isVisible());
    QCOMPARE(retry->property("text").toString(), u"加载失败，点击重试"_s);
    QCOMPARE(pager()->property("count").toInt(), 0);
    Logger::setWriterForTesting({});
    // Exactly one line, so the failure is neither swallowed nor logged twice.
    QVERIFY2(logged.filter(u"[ERROR] [ReadReceiptsDialog] 获取已读成员失败: "_s).size() == 1,
             qPrintable(logged.join(u"\n"_s)));
    const QStringList entries = accessibleEntries(m_f->scene.window());
    QVERIFY2(entries.contains(u"%1:加载失败，点击重试"_s.arg(int(QAccessible::Button))),
             qPrintable(entries.join(u", "_s)));

    clickCentre(retry);
    QTRY_COMPARE(pager()->property("count").toInt(), 3);
    // The retry asks for offset 0 again, because the refused page added no rows.
    QCOMPARE(requestedOffsets(), QList<int>({0, 0}));
    QVERIFY(!pager()->property("failed").toBool());
}

void TestMessageReadReceipts::noSecondRequestWhileAPageLoads()
{
    openOwnMessage(3, true);
    m_f->chatRoutes.model().addReaders(rowsChatId(), ownMessageId(),
                                       FakeChatRoutes::sampleReaders(120, kRowsTime.addSecs(3600)));
    openDialog();
    QTRY_COMPARE(pager()->property("count").toInt(), 50);
    const QString path = QString::fromLatin1(FakeChatRoutes::kReadReceiptsPath);
    // Set after the first page has arrived, so only the second is slow. The 400 ms leave room for
    // the calls below while it is still loading.
    m_f->chatRoutes.setDelay(path, std::chrono::milliseconds(400));
    scrollToEnd();
    QTRY_VERIFY(pager()->property("loading").toBool());
    // Both ways to ask for a page are tried during the load, the scroll report and the direct
    // call. Either one getting through would add an offset to the list checked at the end.
    QVERIFY(QMetaObject::invokeMethod(pager(), "listScrolled", Q_ARG(qreal, 10000), Q_ARG(qreal, 10000)));
    QVERIFY(QMetaObject::invokeMethod(pager(), "loadMore", Q_ARG(bool, true)));
    QTRY_COMPARE(pager()->property("count").toInt(), 100);
    QCOMPARE(requestedOffsets(), QList<int>({0, 50}));
}

void TestMessageReadReceipts::screenshotsOfTheDialog()
{
    const QString shots = QDir::temp().filePath(u"brevant-chat-screens"_s);
    QDir().mkpath(shots);
    openOwnMessage(3, true);
    m_f->chatRoutes.model().addReaders(rowsChatId(), ownMessageId(),
                                       FakeChatRoutes::sampleReaders(120, kRowsTime.addSecs(3600)));
    settle();
    QVERIFY(m_f->scene.window()->grabWindow().save(QDir(shots).filePath(u"read-state-label.png"_s)));
    const QString path = QString::fromLatin1(FakeChatRoutes::kReadReceiptsPath);
    // Long enough for the loading state to outlast the 300 ms fade and still be there when the
    // window is grabbed.
    m_f->chatRoutes.setDelay(path, std::chrono::milliseconds(1500));
    openDialog();
    QTRY_VERIFY(windowItem(u"readReceiptsLoading"_s)->isVisible());
    QTest::qWait(300); // once the dialog has faded in
    settle();
    QVERIFY(m_f->scene.window()->grabWindow().save(QDir(shots).filePath(u"read-receipts-loading.png"_s)));
    QTRY_COMPARE_WITH_TIMEOUT(pager()->property("count").toInt(), 50, 5000);
    settle();
    QVERIFY(m_f->scene.window()->grabWindow().save(QDir(shots).filePath(u"read-receipts-list.png"_s)));
    clickCentre(windowItem(u"readReceiptsClose"_s));
    QTRY_VERIFY(!windowItem(u"readReceiptsTitle"_s));

    m_f->chatRoutes.clearScript(path);
    // Refuses the first page of the second opening, so the dialog shows its retry for the last
    // picture.
    m_f->chatRoutes.refuseNextReadReceipts();
    openDialog();
    QTRY_VERIFY(windowItem(u"readReceiptsRetry"_s) && windowItem(u"readReceiptsRetry"_s)->isVisible());
    QTest::qWait(300);
    settle();
    QVERIFY(m_f->scene.window()->grabWindow().save(QDir(shots).filePath(u"read-receipts-failed.png"_s)));
}

BREVANT_TEST_MAIN(TestMessageReadReceipts)
#include "tst_message_read_receipts.moc"
