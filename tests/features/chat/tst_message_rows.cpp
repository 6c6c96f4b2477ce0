/*
 * Drives real message rows in a scene and checks what they show and what a click or menu choice
 * does. Each row test passes message contents to openRows(), finds items in a row by object name
 * and reads their properties; navigation tests then look at the page pushed on the root navigator.
 * Contents are given oldest first, while rows and the store's message list run newest first, so
 * row 0 is the last content passed. Updates arrive through the event loop, which is why many
 * checks after a click or a state change wait with QTRY macros. The hovered-text test is the
 * exception, working on a shared registry without opening rows.
 */
#include "core/navigation/navigator_state.h"
#include "core/routes/app_routes.h"
#include "core/utils/conversation_ids.h"
#include "fake_chat_routes.h"
#include "features/chat/message_list_model.h"
#include "features/chat/widgets/message_types/text_message_hover_registry.h"
#include "features/chat/widgets/send_files_dialog.h"
#include "message_rows_fixture.h"
#include "navigator_scene.h"
#include "quick_item_lookup.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <QDir>
#include <QJsonArray>
#include <QJSValue>
#include <QTest>

using namespace Qt::StringLiterals;

// The message rows of a conversation over the chat store: each kind's
// content, the sender, the state under own messages, the row menu's pages
// and selection, and what the rows share (the hovered text, the send-files
// question).
class TestMessageRows : public QObject, private MessageRowsFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Qt Test pairs a slot ending in _data with the slot of the same name by name alone, so
    // renaming one without the other leaves the test without its table.
    void kindsOfRows_data();
    void kindsOfRows();
    void ownMessagesShowTheirState();
    void menuOpensPages_data();
    void menuOpensPages();
    void aChatRecordOpensItsPage();
    void aLongTextOpensWholeInTheViewer_data();
    void aLongTextOpensWholeInTheViewer();
    void repliesShowTheirQuoteBelow();
    void aReplyByIdQuotesTheMessageAsLoaded();
    void aTapSelectsWhileSelecting();
    void hoveredTextBelongsToTheLastEntered();
    void sendFilesQuestion_data();
    void sendFilesQuestion();
};

// Qt Test runs this before each data row too, not just once per test function, so the rows of a
// table don't inherit messages or pages from one another. When the check fails, the test body is
// not run.
void TestMessageRows::init()
{
    QVERIFY(startRows());
}

void TestMessageRows::cleanup()
{
    stopRows();
}

// The contentItem column is the object name looked up inside the row, and shown is the text
// expected on that item. An empty shown means the text is not compared, for kinds whose content is
// checked through other properties or by presence alone.
void TestMessageRows::kindsOfRows_data()
{
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("contentItem");
    QTest::addColumn<QString>("shown");

    QTest::newRow("text") << QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"你好"_s}} << u"text"_s
                          << u"textContent"_s << u"你好"_s;
    // Without a type the content still counts as text, both in the model's kind and in the item
    // the row builds.
    QTest::newRow("no type is text") << QJsonObject{{u"text"_s, u"无类型"_s}} << u"text"_s << u"textContent"_s
                                     << u"无类型"_s;
    // The type in the content and the kind of the row differ here: callHangup becomes call. The 65
    // seconds come back as 1:05 in the line the test body expects.
    QTest::newRow("a call signal is a call")
        << QJsonObject{{u"type"_s, u"callHangup"_s}, {u"callType"_s, u"video"_s}, {u"duration"_s, 65}} << u"call"_s
        << u"callContent"_s << QString();
    // Neither callType nor duration is given, so the row falls back to a voice call and its line
    // carries no time.
    QTest::newRow("a voice call that ended")
        << QJsonObject{{u"type"_s, u"callHangup"_s}} << u"call"_s << u"callContent"_s << QString();
    QTest::newRow("a file") << QJsonObject{{u"type"_s, u"file"_s},
                                           {u"url"_s, u"/upload/a.pdf"_s},
                                           {u"fileName"_s, u"a.pdf"_s},
                                           {u"fileSize"_s, 2048}}
                            << u"file"_s << u"fileContent"_s << QString();
    // The kind stays file when the url is missing; only the item shown in the row changes. That is
    // why kind and contentItem are separate columns.
    QTest::newRow("a file without an address is unavailable")
        << QJsonObject{{u"type"_s, u"file"_s}, {u"fileName"_s, u"a.pdf"_s}} << u"file"_s << u"fileUnavailable"_s
        << u"文件不可用"_s;
    // 75 seconds are shown as 01:15, with the minutes padded to two digits, unlike the 1:05 of a
    // call.
    QTest::newRow("a voice message") << QJsonObject{{u"type"_s, u"audio"_s},
                                                    {u"url"_s, u"/upload/v.m4a"_s},
                                                    {u"duration"_s, 75}}
                                     << u"audio"_s << u"audioContent"_s << QString();
    // No duration is given, so the subtitle expected in the test body starts at 00:00 and has
    // nothing after its bullet.
    QTest::newRow("a music message") << QJsonObject{{u"type"_s, u"music"_s},
                                                    {u"url"_s, u"/upload/m.mp3"_s},
                                                    {u"fileName"_s, u"歌.mp3"_s}}
                                     << u"music"_s << u"musicContent"_s << QString();
    QTest::newRow("a picture") << QJsonObject{{u"type"_s, u"image"_s}, {u"url"_s, u"/upload/a.png"_s}} << u"image"_s
                               << u"imageContent"_s << QString();
    QTest::newRow("a video") << QJsonObject{{u"type"_s, u"video"_s}, {u"url"_s, u"/upload/a.mp4"_s}} << u"video"_s
                             << u"videoContent"_s << QString();
    QTest::newRow("a location") << QJsonObject{{u"type"_s, u"location"_s}, {u"name"_s, u"国贸"_s}} << u"location"_s
                                << u"locationContent"_s << QString();
    QTest::newRow("a contact card") << QJsonObject{{u"type"_s, u"user"_s},
                                                   {u"user"_s, QJsonObject{{u"nickname"_s, u"王芳"_s}}}}
                                    << u"user"_s << u"userContent"_s << QString();
    QTest::newRow("a note") << QJsonObject{{u"type"_s, u"note"_s}, {u"title"_s, u"周报"_s}} << u"note"_s
                            << u"noteContent"_s << QString();
    QTest::newRow("a system notice") << QJsonObject{{u"type"_s, u"system"_s}, {u"text"_s, u"张三加入了群聊"_s}}
                                     << u"system"_s << u"systemContent"_s << u"张三加入了群聊"_s;
}

void TestMessageRows::kindsOfRows()
{
    QFETCH(QJsonObject, content);
    QFETCH(QString, kind);
    QFETCH(QString, contentItem);
    QFETCH(QString, shown);
    openRows({content});
    // The kind is read from the model before the row is searched, so a wrong kind is told apart
    // from a row that draws the right kind wrongly.
    QCOMPARE(m_f->chat->messageListModel()
                 ->data(m_f->chat->messageListModel()->index(0), MessageListModel::KindRole)
                 .toString(),
             kind);
    QQuickItem *item = rowItem(0, contentItem);
    QVERIFY(item);
    if (!shown.isEmpty()) QCOMPARE(item->property("text").toString(), shown);
    if (kind == "call"_L1) {
        // Tests whether the key is there, not its value, which works because the video row is the
        // only call row in the table with a callType. A new row with callType set to voice would
        // be expected to show a video call.
        const bool video = content.contains("callType"_L1);
        QCOMPARE(item->property("callType").toString(), video ? u"video"_s : u"voice"_s);
        QCOMPARE(item->property("line").toString(), video ? u"通话结束 1:05"_s : u"通话结束"_s);
    }
    // The unavailable file shares the kind file but has a different item, so the item name is
    // needed to leave it out of these checks.
    if (kind == "file"_L1 && contentItem == "fileContent"_L1) {
        QCOMPARE(item->property("title").toString(), u"a.pdf"_s);
        QCOMPARE(item->property("path").toString(), u"/upload/a.pdf"_s);
        // The file item must carry the id of its own row's message.
        QCOMPARE(item->property("messageId").toString(), row(0)->property("objectId").toString());
    }
    if (kind == "audio"_L1) QCOMPARE(itemNamed(item, u"audioTotal"_s)->property("text").toString(), u"01:15"_s);
    if (kind == "music"_L1) {
        QCOMPARE(item->property("title").toString(), u"歌.mp3"_s);
        QCOMPARE(item->property("subtitle").toString(), u"00:00 • "_s);
    }
    // Checked for each kind in the table, the system notice included: a single message comes from
    // the other member.
    QCOMPARE(row(0)->property("senderName").toString(), u"韩梅梅"_s);
}

void TestMessageRows::ownMessagesShowTheirState()
{
    openRows({QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"他的"_s}},
              QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"我的"_s}}});
    // The second content is the user's own message and, being the newest, sits in row 0; the other
    // member's message in row 1 must have no state label at all.
    QQuickItem *own = rowItem(0, u"readStateLabel"_s);
    QVERIFY(own);
    QCOMPARE(own->property("text").toString(), u"未读"_s);
    QVERIFY(!rowItem(1, u"readStateLabel"_s));
    // The peer read it: the conversation's read counts reach the row.
    m_f->chat->messageListModel()->setReadCounts({{m_f->chat->messages(rowsChatId()).constFirst().objectId, 1}});
    // The same label item is read again, so the text has to change in place after the count for
    // that message goes from none to one.
    QTRY_COMPARE(own->property("text").toString(), u"已读"_s);
}

// A reply's snapshot gives the quote card under its bubble, whose tap opens
// the quoted text; a snapshot without its sender, and nothing loaded to fall
// back on, gives the card saying the quote is gone.
void TestMessageRows::repliesShowTheirQuoteBelow()
{
    const QJsonObject quotedText{{u"type"_s, u"text"_s}, {u"text"_s, u"被引用的原话"_s}};
    // The first reply's quote has an id and content but no userId or nickname, and ends up in row
    // 1. The second has all the fields and ends up in row 0.
    openRows({QJsonObject{{u"type"_s, u"text"_s},
                          {u"text"_s, u"回复一"_s},
                          {u"quote"_s, QJsonObject{{u"objectId"_s, u"q-gone"_s}, {u"content"_s, quotedText}}}},
              QJsonObject{{u"type"_s, u"text"_s},
                          {u"text"_s, u"回复二"_s},
                          {u"quote"_s, QJsonObject{{u"objectId"_s, u"q-1"_s},
                                                   {u"userId"_s, u"u-han"_s},
                                                   {u"nickname"_s, u"韩梅梅"_s},
                                                   {u"content"_s, quotedText},
                                                   {u"createdAt"_s, u"2026-06-01T08:00:00.000Z"_s}}}}});
    QQuickItem *missing = rowItem(1, u"missingQuote"_s);
    QVERIFY(missing && missing->isVisible());
    QVERIFY(!rowItem(1, u"quoteCell"_s));
    QQuickItem *cell = rowItem(0, u"quoteCell"_s);
    QVERIFY(cell && cell->isVisible());
    QVERIFY(cell->property("isOwn").toBool());
    QCOMPARE(itemNamed(cell, u"quoteSender"_s)->property("text").toString(), u"韩梅梅"_s);
    QCOMPARE(itemNamed(cell, u"quoteSummary"_s)->property("text").toString(), u"被引用的原话"_s);
    // Under the bubble, not beside it.
    QQuickItem *bubble = rowItem(0, u"bubble"_s);
    // Both edges are mapped to scene coordinates, since the two items may have different parents.
    // The one pixel of slack absorbs fractional layout positions: with the bubble ending at 80.0,
    // a card starting at 79.5 still passes.
    QVERIFY(cell->mapToScene({0, 0}).y() >= bubble->mapToScene({0, bubble->height()}).y() - 1);

    // Taken before the click. Pages are indexed from zero, so a stack of depth 2 holds pages 0 and
    // 1, and the page pushed next is pageAt(2), that is pageAt(depth).
    const int depth = m_f->rootNavigator()->depth();
    clickCentre(itemNamed(cell, u"quoteSender"_s));
    QTRY_COMPARE(m_f->rootNavigator()->depth(), depth + 1);
    QQuickItem *viewer = m_f->rootNavigator()->pageAt(depth);
    QCOMPARE(viewer->property("message").value<MessageModel>().content.value("text"_L1).toString(), u"被引用的原话"_s);
}

// A reply that names only the id of the message it quotes shows that message
// as the store holds it when asked: nothing while it lies in a page not loaded
// yet, the message once that page came, recalled once recalled, nothing again
// once deleted.
void TestMessageRows::aReplyByIdQuotesTheMessageAsLoaded()
{
    // Runs parallel to the contents: entry 1 adds its field to the second message, the one in row
    // 0. The id names a message that does not exist yet.
    QList<QJsonObject> fields(2);
    fields[1].insert(u"replyToMessageId"_s, u"q-early"_s);
    openRows({QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"下午见"_s}},
              QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"好的"_s}}},
             {}, {}, fields);
    QQuickItem *actions = rowItem(0, u"bubbleActions"_s);
    QVERIFY(actions);
    // Reads the property anew at each call, because the same row is asked again after the load,
    // the recall and the deletion. An invalid variant stands for no quoted message.
    const auto quoted = [actions] { return actions->property("quotedMessage"); };
    QVERIFY(!quoted().isValid());
    QVERIFY(rowItem(0, u"missingQuote"_s));

    // Added behind the routes, not to the store, and dated an hour before kRowsTime so that it is
    // older than the messages already opened. The store learns of it only through the load below.
    m_f->chatRoutes.model().addMessage(
        {{u"objectId"_s, u"q-early"_s},
         {u"conversationId"_s, rowsChatId()},
         {u"userId"_s, rowsSelfId()},
         {u"content"_s, QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"原来的话"_s}}},
         {u"createdAt"_s, IsoDateTime::fromDateTime(kRowsTime.addSecs(-3600)).toString()}});
    // The list is newest first, so its last entry is the oldest loaded message. Its time and id
    // together mark where the next page begins.
    const MessageModel oldest = m_f->chat->messages(rowsChatId()).constLast();
    runTask(m_f->chat->loadMoreMessages(rowsChatId(), oldest.createdAt, oldest.objectId, {}));
    // The two opened messages plus the early one. The quote is checked only after this, so a
    // failed load shows up here first.
    QCOMPARE(m_f->chat->messages(rowsChatId()).size(), 3);
    QCOMPARE(quoted().value<MessageModel>().objectId, u"q-early"_s);
    QCOMPARE(quoted().value<MessageModel>().content.value("text"_L1).toString(), u"原来的话"_s);

    // Recalling keeps the message and flags it, so the quote stays valid but reads as recalled.
    // Deletion has to come after this step, since it takes the message away and leaves nothing to
    // recall.
    QVERIFY(runTask(m_f->chat->revokeMessage(rowsChatId(), u"q-early"_s)));
    QVERIFY(quoted().value<MessageModel>().isRevoked);

    QVERIFY(runTask(m_f->chat->deleteMessages(rowsChatId(), {u"q-early"_s})));
    QVERIFY(!quoted().isValid());
}

// Qt Test runs a data function before init(), so the values used here, rowsChatId() among them,
// are read before startRows() has run for these rows.
void TestMessageRows::menuOpensPages_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QVariantMap>("arguments");

    QTest::newRow("转发") << u"转发"_s << AppRoutes::forwardSelection() << QVariantMap();
    // The text in messageContent must match the message opened in the test body. The id of the
    // reported message is absent because it is not known until the rows are open; the body
    // compares it separately.
    QTest::newRow("举报") << u"举报"_s << AppRoutes::report()
                          << QVariantMap{{u"targetType"_s, u"message"_s},
                                         {u"conversationId"_s, rowsChatId()},
                                         {u"targetName"_s, u"韩梅梅"_s},
                                         {u"messageContent"_s,
                                          QVariantMap{{u"type"_s, u"text"_s}, {u"text"_s, u"举报这条"_s}}}};
}

void TestMessageRows::menuOpensPages()
{
    QFETCH(QString, label);
    QFETCH(QString, route);
    QFETCH(QVariantMap, arguments);
    openRows({QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"举报这条"_s}}});
    const MessageModel message = m_f->chat->messages(rowsChatId()).constFirst();
    const int depth = m_f->rootNavigator()->depth();
    triggerMenu(0, label);
    QTRY_COMPARE(m_f->rootNavigator()->depth(), depth + 1);
    QCOMPARE(m_f->routeNames().constLast(), route);
    QQuickItem *page = m_f->rootNavigator()->pageAt(depth);
    // The forward page is checked by the message it received, so its row leaves the arguments map
    // empty and the loop below is skipped.
    if (route == AppRoutes::forwardSelection()) {
        QCOMPARE(page->property("message").value<MessageModel>().objectId, message.objectId);
        return;
    }
    // The report page holds what the menu gave it; the content as the message's map.
    for (auto it = arguments.cbegin(); it != arguments.cend(); ++it) {
        QVariant given = page->property(it.key().toUtf8().constData());
        // A QML var property can hand back a QJSValue wrapping the map. Such a variant would not
        // equal the QVariantMap in the table, so it is unwrapped before comparing.
        if (given.metaType() == QMetaType::fromType<QJSValue>()) given = given.value<QJSValue>().toVariant();
        QCOMPARE(given, it.value());
    }
    QCOMPARE(page->property("targetId").toString(), message.objectId);
}

void TestMessageRows::aChatRecordOpensItsPage()
{
    const QJsonObject record{{u"type"_s, u"chatRecord"_s},
                             {u"title"_s, u"项目记录"_s},
                             {u"count"_s, 1},
                             {u"messages"_s, QJsonArray{QJsonObject{{u"userId"_s, u"u-han"_s}}}}};
    openRows({record});
    const int depth = m_f->rootNavigator()->depth();
    QQuickItem *card = rowItem(0, u"chatRecordContent"_s);
    QVERIFY(card);
    // Clicks near the card's top left corner, mapped to the scene because mouseClick on a window
    // takes window coordinates.
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {}, card->mapToScene(QPointF(10, 10)).toPoint());
    QTRY_COMPARE(m_f->rootNavigator()->depth(), depth + 1);
    QCOMPARE(m_f->routeNames().constLast(), AppRoutes::chatRecordDetail());
    QCOMPARE(m_f->rootNavigator()->pageAt(depth)->property("title").toString(), u"项目记录"_s);
}

void TestMessageRows::aLongTextOpensWholeInTheViewer_data()
{
    // The three rows fix the limit from both sides: 300 units are still shown whole, 301 are cut.
    // The third is far below the limit, so it reaches the viewer through the menu alone.
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("300 units: whole, no 查看更多") << 300 << false << false;
    QTest::newRow("301 units: cut, 查看更多 opens the viewer") << 301 << true << false;
    QTest::newRow("预览 in the menu opens the viewer") << 20 << false << true;
}

void TestMessageRows::aLongTextOpensWholeInTheViewer()
{
    QFETCH(int, length);
    QFETCH(bool, cut);
    QFETCH(bool, fromMenu);
    // The last character differs from the rest, so dropping or cutting the end can't go unnoticed.
    // For length 301 this is 300 repeated characters and one final one, each a single UTF-16 unit.
    const QString text = QString(length - 1, u'长') + u'尾';
    openRows({QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, text}}});
    const int depth = m_f->rootNavigator()->depth();
    QQuickItem *more = rowItem(0, u"showMoreButton"_s);
    // The button exists in the row even when the text is whole; only its visibility tells the
    // cases apart.
    QVERIFY(more);
    QCOMPARE(more->isVisible(), cut);
    if (fromMenu)
        triggerMenu(0, u"预览"_s);
    else if (cut)
        QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {},
                          more->mapToScene(QPointF(more->width() / 2, more->height() / 2)).toPoint());
    else
        return;
    QTRY_COMPARE(m_f->rootNavigator()->depth(), depth + 1);
    // The whole text, the last character included, on a page of its own.
    QQuickItem *viewer = m_f->rootNavigator()->pageAt(depth);
    QCOMPARE(viewer->property("message").value<MessageModel>().content.value("text"_L1).toString(), text);
    QQuickItem *body = itemNamed(viewer, u"viewerText"_s);
    QVERIFY(body);
    // Asks the item for its text from 0 to its own length, which checks what the page displays and
    // not just the message it was given. If the call failed, shown would stay empty and the
    // comparison below would fail.
    QString shown;
    QMetaObject::invokeMethod(body, "getText", Q_RETURN_ARG(QString, shown), Q_ARG(int, 0),
                              Q_ARG(int, body->property("length").toInt()));
    QCOMPARE(shown, text);
}

void TestMessageRows::aTapSelectsWhileSelecting()
{
    openRows({QJsonObject{{u"type"_s, u"image"_s}, {u"url"_s, u"/upload/a.png"_s}},
              QJsonObject{{u"type"_s, u"callHangup"_s}, {u"callType"_s, u"voice"_s}, {u"duration"_s, 65}},
              QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"下午三点开会，记得带上材料"_s}},
              QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"选我"_s}}});
    // Fetches the controller's method as a JavaScript function value, so that it can travel inside
    // the rowContext map and be called from the rows.
    QJSValue toggle = m_f->scene.engine()->newQObject(m_controller.get()).property(u"toggleMessageSelection"_s);
    m_list->setProperty("rowContext",
                        QVariantMap{{u"multiSelectMode"_s, true}, {u"toggleSelection"_s, QVariant::fromValue(toggle)}});
    QQuickItem *item = row(0);
    // The click must wait until the row has switched to multi-select; sent earlier, it could reach
    // the row in its ordinary state.
    QTRY_VERIFY(rowItem(0, u"selectionTick"_s)->isVisible());
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {}, item->mapToScene(QPointF(200, 20)).toPoint());
    // Asks the controller, since the context set above has no selectedIds and the tick therefore
    // would not prove the selection.
    QTRY_VERIFY(m_controller->isMessageSelected(m_f->chat->messages(rowsChatId()).constFirst().objectId));

    // For looking at: rows of several kinds in multi-select, one ticked.
    m_list->setProperty(
        "rowContext",
        QVariantMap{{u"multiSelectMode"_s, true},
                    {u"selectedIds"_s, QVariantMap{{m_f->chat->messages(rowsChatId()).constFirst().objectId, true}}}});
    settle();
    const QString shots = QDir::temp().filePath(u"brevant-chat-screens"_s);
    // Saving an image does not create missing folders. mkpath also succeeds when the folder is
    // already there, so repeated runs overwrite the same picture.
    QDir().mkpath(shots);
    QVERIFY(m_f->scene.window()->grabWindow().save(QDir(shots).filePath(u"message-rows-multi-select.png"_s)));
}

void TestMessageRows::hoveredTextBelongsToTheLastEntered()
{
    // One registry is shared by the whole process, so the test has to leave it empty, which its
    // final exit does.
    TextMessageHoverRegistry &registry = TextMessageHoverRegistry::instance();
    registry.enter(u"第一条"_s);
    registry.enter(u"第二条"_s);
    // A late leave of the first bubble does not clear the second's text.
    registry.exit(u"第一条"_s);
    QCOMPARE(registry.hoveredText(), u"第二条"_s);
    // Entering with an empty text is ignored and does not displace the current one.
    registry.enter(QString());
    QCOMPARE(registry.hoveredText(), u"第二条"_s);
    registry.exit(u"第二条"_s);
    QCOMPARE(registry.hoveredText(), QString());
}

void TestMessageRows::sendFilesQuestion_data()
{
    QTest::addColumn<bool>("send");
    QTest::addColumn<bool>("named");
    QTest::newRow("send to a named conversation") << true << true;
    QTest::newRow("cancelled, the current chat") << false << false;
}

void TestMessageRows::sendFilesQuestion()
{
    QFETCH(bool, send);
    QFETCH(bool, named);
    const QStringList paths{u"/tmp/a.png"_s, u"/tmp/b.txt"_s};
    // The outer optional tells whether the dialog has answered at all, the inner one what it
    // answered: the paths when sent, nullopt when cancelled. A single optional could not tell a
    // cancel from no answer yet.
    std::optional<std::optional<QStringList>> answer;
    // The question is a coroutine that finishes only after a button is clicked, so it is connected
    // to a callback instead of being waited for here, which would block the click below.
    QCoro::connect(showSendFilesDialog(m_f->homePage(), paths, named ? std::optional(u"项目组"_s) : std::nullopt), this,
                   [&answer](const std::optional<QStringList> &result) { answer = result; });
    QQuickItem *dialog = nullptr;
    // The assignment sits inside the retried condition, so the scene is searched again on each try
    // until the dialog appears.
    QTRY_VERIFY((dialog = sceneDialog(m_f->scene.window())));
    QCOMPARE(dialog->property("title").toString(), u"发送文件"_s);
    // The count comes from the two paths. A given name is put in quotation marks, while the
    // fallback wording for the current chat has none.
    QCOMPARE(dialog->property("content").toString(),
             named ? u"将 2 个文件发送到 \"项目组\"？"_s : u"将 2 个文件发送到 当前聊天？"_s);
    QCOMPARE(dialog->property("confirmText").toString(), u"发送"_s);
    QCOMPARE(dialog->property("cancelText").toString(), u"取消"_s);
    QQuickItem *button = dialog->findChild<QQuickItem *>(send ? u"confirmButton"_s : u"cancelButton"_s);
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {},
                      button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    QTRY_VERIFY(answer);
    // Sending must return the same paths in the same order; cancelling must give nullopt, not an
    // empty list.
    QCOMPARE(*answer, send ? std::optional(paths) : std::nullopt);
}

// The .moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp file,
// and its meta-object code must be compiled where the class is visible.
BREVANT_TEST_MAIN(TestMessageRows)
#include "tst_message_rows.moc"
