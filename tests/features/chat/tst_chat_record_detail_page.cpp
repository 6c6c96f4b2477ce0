#include "chat_page_fixture.h"
#include "core/models/iso_date_time.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/navigation/overlay_layer.h"
#include "core/routes/app_routes.h"
#include "features/chat/chat_record_detail_state.h"
#include "features/chat/message_list_model.h"
#include "features/chat/reversed_list_scroll.h"
#include "features/chat/widgets/media_preview/media_preview_launcher.h"
#include "quick_item_lookup.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <QDir>
#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QDateTime kRecordTime(QDate(2026, 5, 20), QTime(14, 30), Qt::UTC);

QString recordTimeText(int minutes)
{
    return IsoDateTime::fromDateTime(kRecordTime.addSecs(60 * minutes)).toString();
}

QJsonObject recordEntry(const QString &userId, const QString &nickname, const QJsonValue &createdAt,
                        const QJsonValue &content)
{
    QJsonObject entry{{u"userId"_s, userId}, {u"nickname"_s, nickname}};
    if (!createdAt.isUndefined()) entry.insert(u"createdAt"_s, createdAt);
    if (!content.isUndefined()) entry.insert(u"content"_s, content);
    return entry;
}

QJsonObject recordText(const QString &text)
{
    return QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, text}};
}
} // namespace

// The merged chat record on "/chat-record-detail": its title, the rows its
// entries become (ids, times, skipped and empty entries), the empty state,
// the read-only rows' menu, and a long record scrolled to its oldest entry
// drawing nothing more once left alone.
class TestChatRecordDetailPage : public QObject, private ChatPageFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void entriesBecomeRows();
    void titleAndEmptyState_data();
    void titleAndEmptyState();
    void readOnlyRowsOfferOnlyForwardCopyAndPreview_data();
    void readOnlyRowsOfferOnlyForwardCopyAndPreview();
    void forwardingAnEntry();
    void previewPagesThroughTheRecord();
    void previewOpensTheFullScreenViewer();
    void aLongRecordAtRestDrawsNothing();

private:
    ChatRecordDetailState *open(const QVariant &arguments);
    QQuickItem *page() const { return m_f->rootNavigator()->pageAt(m_f->rootNavigator()->depth() - 1); }
    QQuickItem *pageItem(const QString &name) const { return itemNamed(page(), name); }
    // The entries of the menu a row opens, by label: its own menu, or for a
    // text the message menu card (the text's own entries, then the row's).
    QStringList openMenu(const QString &messageId);
    void chooseEntry(const QString &label);

    static constexpr int kOpenTimeoutMs = 15000;

    ChatRecordDetailState *m_record = nullptr;
    int m_baseDepth = 0;
};

void TestChatRecordDetailPage::init()
{
    QVERIFY(startChatSession());
    m_baseDepth = m_f->rootNavigator()->depth();
}

void TestChatRecordDetailPage::cleanup()
{
    m_record = nullptr;
    stopChatSession();
}

ChatRecordDetailState *TestChatRecordDetailPage::open(const QVariant &arguments)
{
    CustomNavigator::of().pushNamed(AppRoutes::chatRecordDetail(), arguments);
    NavigatorState *root = m_f->rootNavigator();
    // The first push in a process compiles the page; with other tests beside
    // it on a busy machine that can take longer than the usual 5 s.
    if (!QTest::qWaitFor(
            [&] { return root->depth() == m_baseDepth + 1 && !root->stackView()->property("busy").toBool(); },
            kOpenTimeoutMs))
        return nullptr;
    m_record = page()->findChild<ChatRecordDetailState *>(u"chatRecordState"_s);
    return m_record;
}

// Opens the menu of the row of `messageId` (a text's own menu, else the
// general one) at its bubble; the labels of its entries.
QStringList TestChatRecordDetailPage::openMenu(const QString &messageId)
{
    QStringList labels;
    QQuickItem *row = pageItem(u"messageRow_"_s + messageId);
    QQuickItem *actions = row ? itemNamed(row, u"bubbleActions"_s) : nullptr;
    if (!actions) return labels;
    const QPointF at = row->mapToScene(QPointF(60, 30));
    const bool text = row->property("kind").toString() == "text"_L1;
    QMetaObject::invokeMethod(actions, text ? "showTextMessageMenu" : "showMessageMenu", Q_ARG(QPointF, at));
    QQuickItem *root = m_f->scene.window()->contentItem();
    if (!QTest::qWaitFor([root] { return !itemsNamed(root, u"messageMenuItem"_s).isEmpty(); })) return labels;
    for (QQuickItem *tile : itemsNamed(root, u"messageMenuItem"_s))
        labels.append(tile->property("label").toString());
    return labels;
}

void TestChatRecordDetailPage::chooseEntry(const QString &label)
{
    for (QQuickItem *tile : itemsNamed(m_f->scene.window()->contentItem(), u"messageMenuItem"_s)) {
        if (tile->property("label").toString() != label) continue;
        QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {},
                          tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint());
        return;
    }
    QFAIL(qPrintable(u"no menu entry "_s + label));
}

void TestChatRecordDetailPage::entriesBecomeRows()
{
    const QString me = SessionFixture::liLei().objectId;
    const QJsonObject record{
        {u"type"_s, u"chatRecord"_s},
        {u"title"_s, u"项目组的聊天记录"_s},
        {u"messages"_s,
         QJsonArray{// The first entry without a time: the time of opening.
                    recordEntry(u"u-han"_s, u"韩梅梅"_s, QJsonValue::Undefined, recordText(u"第一条"_s)),
                    recordEntry(me, u"李雷"_s, recordTimeText(0), recordText(u"第二条"_s)),
                    // Skipped without an error: not a map.
                    u"不是一条消息"_s,
                    // No time (an unreadable one is none too): the one before it.
                    recordEntry(u"u-han"_s, u"韩梅梅"_s, u"昨天"_s, QJsonValue::Undefined),
                    recordEntry(u"u-zhang"_s, QString(), recordTimeText(5), recordText(u"第四条"_s))}}};
    const QDateTime before = QDateTime::currentDateTimeUtc();
    QVERIFY(open(record.toVariantMap()));
    const QDateTime after = QDateTime::currentDateTimeUtc();

    MessageListModel *rows = m_record->rows();
    QCOMPARE(rows->rowCount(), 4);
    QStringList ids;
    for (int row = 0; row < rows->rowCount(); ++row)
        ids.append(rows->messageAt(row)->objectId);
    QCOMPARE(ids, (QStringList{u"chatRecord_0"_s, u"chatRecord_1"_s, u"chatRecord_2"_s, u"chatRecord_3"_s}));

    const MessageModel first = *rows->messageAt(0);
    QVERIFY(first.createdAt.toDateTime() >= before.addMSecs(-1) && first.createdAt.toDateTime() <= after.addMSecs(1));
    QCOMPARE(rows->messageAt(1)->createdAt.toDateTime(), kRecordTime);
    QCOMPARE(rows->messageAt(2)->createdAt.toDateTime(), kRecordTime);
    QCOMPARE(rows->messageAt(3)->createdAt.toDateTime(), kRecordTime.addSecs(300));
    // Each entry's sender and content; an entry without content has an empty map.
    QCOMPARE(first.userId, u"u-han"_s);
    QCOMPARE(first.nickname, std::optional<QString>(u"韩梅梅"_s));
    QCOMPARE(first.content, recordText(u"第一条"_s));
    QCOMPARE(rows->messageAt(2)->content, QJsonObject());
    QCOMPARE(rows->messageAt(3)->nickname, std::optional<QString>(QString()));
    // Nothing of a conversation comes with them.
    for (int row = 0; row < rows->rowCount(); ++row) {
        const MessageModel message = *rows->messageAt(row);
        QVERIFY(!message.conversationId && !message.status && !message.replyToMessageId && !message.atUserIds);
        QVERIFY(!message.isRevoked && message.readCount == 0 && !message.originalContent);
    }

    // Drawn from the bottom up, the first entry lowest; the user's own entry on
    // its own side without a read state, the others under their names.
    QQuickItem *lowest = pageItem(u"messageRow_chatRecord_0"_s);
    QQuickItem *second = pageItem(u"messageRow_chatRecord_1"_s);
    QVERIFY(lowest && second);
    QVERIFY(lowest->mapToScene({0, 0}).y() > second->mapToScene({0, 0}).y());
    QVERIFY(second->property("isOwn").toBool());
    QVERIFY(!itemNamed(second, u"readStateLabel"_s));
    QVERIFY(!lowest->property("isOwn").toBool());
    // The record names its senders; the row reads the entry's name while the
    // sender's lookup (which this server does not answer) leaves no name label.
    QCOMPARE(lowest->property("senderName").toString(), u"韩梅梅"_s);
    QVERIFY(lowest->property("readOnly").toBool());
    QCOMPARE(lowest->property("conversationId").toString(), QString());
    QVERIFY(!pageItem(u"chatRecordEmpty"_s)->isVisible());

    settle();
    const QString shots = QDir::temp().filePath(u"brevant-chat-screens"_s);
    QDir().mkpath(shots);
    QVERIFY(m_f->scene.window()->grabWindow().save(QDir(shots).filePath(u"chat-record41.png"_s)));
}

void TestChatRecordDetailPage::titleAndEmptyState_data()
{
    QTest::addColumn<QVariant>("arguments");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("rows");

    const QVariantList oneEntry{
        recordEntry(u"u-han"_s, u"韩梅梅"_s, recordTimeText(0), recordText(u"在吗"_s)).toVariantMap()};
    QTest::newRow("no title: the default") << QVariant(QVariantMap{{u"messages"_s, oneEntry}}) << u"聊天记录"_s << 1;
    QTest::newRow("its own title") << QVariant(QVariantMap{{u"title"_s, u"韩梅梅和李雷的聊天记录"_s},
                                                           {u"messages"_s, oneEntry}})
                                   << u"韩梅梅和李雷的聊天记录"_s << 1;
    QTest::newRow("not a map: empty") << QVariant(u"记录"_s) << u"聊天记录"_s << 0;
    QTest::newRow("messages that are no list: empty")
        << QVariant(QVariantMap{{u"title"_s, u"空的"_s}, {u"messages"_s, u"消息"_s}}) << u"空的"_s << 0;
    QTest::newRow("only entries that are no maps: empty")
        << QVariant(QVariantMap{{u"messages"_s, QVariantList{1, u"a"_s}}}) << u"聊天记录"_s << 0;
}

void TestChatRecordDetailPage::titleAndEmptyState()
{
    QFETCH(QVariant, arguments);
    QFETCH(QString, title);
    QFETCH(int, rows);

    QVERIFY(open(arguments));
    QCOMPARE(page()->property("title").toString(), title);
    QCOMPARE(m_record->rows()->rowCount(), rows);
    QQuickItem *empty = pageItem(u"chatRecordEmpty"_s);
    QCOMPARE(empty->isVisible(), rows == 0);
    QCOMPARE(itemNamed(empty, u"emptyStateMessage"_s)->property("text").toString(), u"暂无聊天记录"_s);
    QCOMPARE(itemNamed(empty, u"emptyStateIcon"_s)->property("icon").toString(), u"chatBubbleOutline"_s);
    QCOMPARE(pageItem(u"chatRecordList"_s)->isVisible(), rows > 0);
}

void TestChatRecordDetailPage::readOnlyRowsOfferOnlyForwardCopyAndPreview_data()
{
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("text: its own entries, then forward, copy and preview")
        << recordText(u"你好"_s) << QStringList{u"复制"_s, u"全选"_s, u"转发"_s, u"复制消息"_s, u"预览"_s};
    QTest::newRow("picture: forward, copy and preview")
        << QJsonObject{{u"type"_s, u"image"_s}, {u"url"_s, u"/upload/a.png"_s}}
        << QStringList{u"转发"_s, u"复制消息"_s, u"预览"_s};
    QTest::newRow("location: forward, copy and preview")
        << QJsonObject{{u"type"_s, u"location"_s}, {u"address"_s, u"北京"_s}}
        << QStringList{u"转发"_s, u"复制消息"_s, u"预览"_s};
}

void TestChatRecordDetailPage::readOnlyRowsOfferOnlyForwardCopyAndPreview()
{
    QFETCH(QJsonObject, content);
    QFETCH(QStringList, entries);

    // The user's own entry too: a conversation's menu would offer it all.
    const QJsonObject record{{u"messages"_s, QJsonArray{recordEntry(SessionFixture::liLei().objectId, u"李雷"_s,
                                                                    recordTimeText(0), content)}}};
    QVERIFY(open(record.toVariantMap()));
    QCOMPARE(openMenu(u"chatRecord_0"_s), entries);
}

void TestChatRecordDetailPage::forwardingAnEntry()
{
    const QJsonObject record{
        {u"messages"_s, QJsonArray{recordEntry(u"u-han"_s, u"韩梅梅"_s, recordTimeText(0), recordText(u"转给你"_s))}}};
    QVERIFY(open(record.toVariantMap()));
    QVERIFY(openMenu(u"chatRecord_0"_s).contains(u"转发"_s));
    chooseEntry(u"转发"_s);
    QTRY_COMPARE(m_f->rootNavigator()->depth(), m_baseDepth + 2);
    QCOMPARE(m_f->routeNames().constLast(), AppRoutes::forwardSelection());
    const MessageModel given = page()->property("message").value<MessageModel>();
    QCOMPARE(given.objectId, u"chatRecord_0"_s);
    QCOMPARE(given.content, recordText(u"转给你"_s));
}

void TestChatRecordDetailPage::previewPagesThroughTheRecord()
{
    const auto picture = [](const QString &url) { return QJsonObject{{u"type"_s, u"image"_s}, {u"url"_s, url}}; };
    const QJsonObject record{
        {u"messages"_s,
         QJsonArray{recordEntry(u"u-han"_s, u"韩梅梅"_s, recordTimeText(2), picture(u"/upload/a.png"_s)),
                    recordEntry(u"u-han"_s, u"韩梅梅"_s, recordTimeText(1), recordText(u"看图"_s)),
                    recordEntry(u"u-han"_s, u"韩梅梅"_s, recordTimeText(0), picture(u"/upload/b.png"_s))}}};
    QVERIFY(open(record.toVariantMap()));
    // A tap on the picture opens the gallery.
    QQuickItem *content = itemNamed(pageItem(u"messageRow_chatRecord_2"_s), u"imageContent"_s);
    QVERIFY(content);
    QMetaObject::invokeMethod(content, "activate");
    // The gallery over the record's pictures, in the reverse of its order, on the one chosen.
    QQuickItem *gallery = nullptr;
    QTRY_VERIFY((gallery = MediaPreviewLauncher::activeOverlayEntry()));
    QStringList ids;
    for (const QVariant &message : gallery->property("messages").toList())
        ids.append(message.value<MessageModel>().objectId);
    QCOMPARE(ids, (QStringList{u"chatRecord_2"_s, u"chatRecord_0"_s}));
    QCOMPARE(gallery->property("initialIndex").toInt(), 0);
    OverlayLayer::removeEntry(gallery);
}

void TestChatRecordDetailPage::previewOpensTheFullScreenViewer()
{
    const QJsonObject record{{u"messages"_s, QJsonArray{recordEntry(u"u-han"_s, u"韩梅梅"_s, recordTimeText(0),
                                                                    QJsonObject{{u"type"_s, u"file"_s},
                                                                                {u"fileName"_s, u"周报.pdf"_s},
                                                                                {u"url"_s, u"file/a.pdf"_s}})}}};
    QVERIFY(open(record.toVariantMap()));
    QVERIFY(openMenu(u"chatRecord_0"_s).contains(u"预览"_s));
    chooseEntry(u"预览"_s);
    QTRY_COMPARE(m_f->rootNavigator()->depth(), m_baseDepth + 2);
    // The message as formatted text on a page of its own.
    QCOMPARE(page()->property("message").value<MessageModel>().objectId, u"chatRecord_0"_s);
    QQuickItem *text = pageItem(u"viewerText"_s);
    QVERIFY(text);
    QString shown;
    QMetaObject::invokeMethod(text, "getText", Q_RETURN_ARG(QString, shown), Q_ARG(int, 0),
                              Q_ARG(int, text->property("length").toInt()));
    QCOMPARE(shown, u"文件: 周报.pdf\u2029file/a.pdf"_s);
}

// Scrolled to the oldest entry of a long record and left alone, the list
// draws no more frames: nothing chases its current row (the newest entry),
// whose place off screen is an estimate that moves with rows of other heights.
void TestChatRecordDetailPage::aLongRecordAtRestDrawsNothing()
{
    QJsonArray entries;
    for (int i = 0; i < 200; ++i)
        entries.append(recordEntry(u"u-han"_s, u"韩梅梅"_s, recordTimeText(i),
                                   recordText(u"第%1条"_s.arg(i).repeated(1 + (i % 7) * 12))));
    QVERIFY(open(QJsonObject{{u"type"_s, u"chatRecord"_s}, {u"messages"_s, entries}}.toVariantMap()));
    QQuickItem *list = pageItem(u"chatRecordList"_s);
    QVERIFY(list);
    QTRY_COMPARE(list->property("count").toInt(), 200);
    QQuickWindow *window = m_f->scene.window();
    QVERIFY(QmlScene::waitForFrame(window, 2000));
    const qreal end = ReversedListScroll::maxExtent(list);
    QVERIFY(end > 2000);
    ReversedListScroll::jumpTo(list, end);
    QVERIFY(QmlScene::waitForFrame(window, 2000));
    QVERIFY(QmlScene::waitForFrame(window, 2000));
    QTest::qWait(200);

    QCOMPARE(QmlScene::framesDrawnWithin(window, 500), 0);
}

BREVANT_TEST_MAIN(TestChatRecordDetailPage)
#include "tst_chat_record_detail_page.moc"
