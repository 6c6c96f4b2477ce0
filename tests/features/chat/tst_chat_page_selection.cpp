/*
 * Exercises the chat page controller's multi-select actions and its notice and pinned message
 * dialogs against a real store and a fake server. openChat() fills the server with five messages,
 * loads them and builds the page; the tests then address messages by their newest-first index in
 * the store. Actions that ask the user something are started without waiting, answered by clicking
 * the dialog or driving the forward picker, and only then awaited through a flag. The outcome is
 * read from the store, the snack messages, the sent frames and the recorded requests.
 */
#include "chat_page_fixture.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/navigation/overlay_layer.h"
#include "core/routes/app_routes.h"
#include "core/utils/conversation_ids.h"
#include "fake_chat_routes.h"
#include "features/chat/forward_selection_controller.h"
#include "features/chat/widgets/media_preview/media_preview_launcher.h"
#include "navigator_scene.h"
#include "quick_item_lookup.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Base time of the seeded messages, which follow one minute apart, so their order is fixed.
const QDateTime kSelectionTime(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC);

QString selectionSelfId()
{
    return SessionFixture::liLei().objectId;
}

// The id of a one-to-one chat is derived from both user ids, so the record has to be stored under
// the value the app computes itself.
QString selectionChatId()
{
    return getSingleConversationInfoId(selectionSelfId(), u"u-han"_s);
}

// The null and visibility check comes first because the mapping below dereferences the item. The
// centre is mapped to the scene, as mouseClick() takes window coordinates.
void clickItem(QQuickWindow *window, QQuickItem *item)
{
    QVERIFY(item && item->isVisible());
    QTest::mouseClick(window, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}
} // namespace

// Multi-select on the chat screen (delete, forward, merged forward), the
// delete of one message, and the group notice and pinned message dialogs,
// over the chat store and the fake server.
class TestChatPageSelection : public QObject, private ChatPageFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void selectionFollowsTheStore();
    void deletingTheSelection_data();
    void deletingTheSelection();
    void deletingOneMessage();
    void forwardingEndsTheModeOnlyWhenSent();
    void mergedRecordTitle_data();
    void mergedRecordTitle();
    void noticeRead_data();
    void noticeRead();
    void pinnedMessageBody_data();
    void pinnedMessageBody();
    void pinnedMediaOpensThePreview();

private:
    // A one-to-one chat with 韩梅梅 holding five messages ("第0条" oldest), or a group.
    void openChat(const QString &type = u"single"_s);
    // Index 0 is the newest message, "第4条", and index 4 the oldest, "第0条". The index must lie
    // within the loaded messages, so openChat() has to come first, and a deletion shifts the
    // indexes behind it.
    QString messageId(int newestFirstIndex) const
    {
        return m_f->chat->messages(m_controller->conversationId()).at(newestFirstIndex).objectId;
    }
    QStringList selectedIds() const;
    // Looked up again on each call, so it also tells whether a dialog is still showing; a pointer
    // kept from before would not.
    QQuickItem *dialog() const { return sceneDialog(m_f->scene.window()); }
    void answerDialog(const QString &button);
    QQuickItem *topPage() const
    {
        NavigatorState *root = m_f->rootNavigator();
        return root->pageAt(root->depth() - 1);
    }

    // Root navigator depth with just the chat page built; used to show that an action left no page
    // on the stack.
    int m_baseDepth = 0;
};

void TestChatPageSelection::init()
{
    QVERIFY(startChatSession());
    m_f->session.session.routes.addAccount(
        {.objectId = u"u-han"_s, .account = u"han"_s, .password = u"Pass-2024"_s, .nickname = u"韩梅梅"_s});
}

void TestChatPageSelection::cleanup()
{
    stopChatSession();
}

// Builds everything on the server side first, then loads the conversation, builds the page and
// loads the messages. Only a group gets a notice, with the id "n-1".
void TestChatPageSelection::openChat(const QString &type)
{
    const bool group = type == "group"_L1;
    const QString infoId = group ? u"g-team"_s : selectionChatId();
    QJsonObject record = FakeChatRoutes::conversationRecord(u"c-sel"_s, infoId, kSelectionTime);
    // The type is written both on the record and inside its info, so the two agree.
    record.insert(u"type"_s, type);
    // A copy, since QJsonObject is a value type; it takes effect when it is inserted back below.
    QJsonObject info = record.value("info"_L1).toObject();
    info.insert(u"type"_s, type);
    info.insert(u"members"_s, QJsonArray{selectionSelfId(), u"u-han"_s});
    if (group) info.insert(u"notice"_s, QJsonObject{{u"objectId"_s, u"n-1"_s}, {u"text"_s, u"周五下午开会"_s}});
    record.insert(u"info"_s, info);
    m_f->chatRoutes.addConversation(record);
    // Even numbers come from 韩梅梅, odd ones from the user. Message i is sent i minutes after the
    // base time, so "第4条" is the newest.
    for (int i = 0; i < 5; ++i)
        m_f->chatRoutes.model().addMessage(
            {{u"conversationId"_s, infoId},
             {u"userId"_s, i % 2 ? selectionSelfId() : u"u-han"_s},
             {u"content"_s, QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"第%1条"_s.arg(i)}}},
             {u"createdAt"_s, IsoDateTime::fromDateTime(kSelectionTime.addSecs(60 * i)).toString()}});
    runTask(m_f->chat->loadConversations());
    const std::optional<ConversationModel> conversation = m_f->chat->getConversation(infoId);
    QVERIFY(conversation);
    buildChatPage(*conversation);
    runTask(m_f->chat->loadMessages(infoId));
    // The index arithmetic in the tests relies on all five messages being in the store.
    QCOMPARE(m_f->chat->messages(infoId).size(), 5);
    m_baseDepth = m_f->rootNavigator()->depth();
}

// Keeps the order the controller returns, so a comparison checks the order as well as the
// contents.
QStringList TestChatPageSelection::selectedIds() const
{
    QStringList ids;
    for (const MessageModel &message : m_controller->selectedMessages())
        ids.append(message.objectId);
    return ids;
}

// Waits for the dialog, then presses the button with this object name; a name the dialog does not
// have fails in clickItem().
void TestChatPageSelection::answerDialog(const QString &button)
{
    QTRY_VERIFY(dialog());
    QQuickItem *target = dialog()->findChild<QQuickItem *>(button);
    clickItem(m_f->scene.window(), target);
}

void TestChatPageSelection::selectionFollowsTheStore()
{
    openChat();
    int changes = 0;
    m_controller->addListener([&changes] { ++changes; });
    // Entering the mode with a message selects it at once. The toggles add the newest message and
    // an unknown id, while the empty id is ignored: 3 counted, 2 returned, and 3 notifications for
    // four calls.
    m_controller->enterMultiSelectMode(m_f->chat->messages(m_controller->conversationId()).at(3));
    m_controller->toggleMessageSelection(messageId(0));
    m_controller->toggleMessageSelection(u"ghost"_s);
    m_controller->toggleMessageSelection(QString());
    QVERIFY(m_controller->isMultiSelectMode());
    // Newest first, as the store holds them; an id it does not hold is counted but not taken.
    QCOMPARE(selectedIds(), (QStringList{messageId(0), messageId(3)}));
    QCOMPARE(m_controller->selectedMessageCount(), 3);
    QVERIFY(m_controller->isMessageSelected(messageId(3)));
    QCOMPARE(changes, 3);

    // A second toggle takes the message out again; leaving the mode then also clears the unknown
    // id, which brings the count to 0.
    m_controller->toggleMessageSelection(messageId(3));
    QCOMPARE(selectedIds(), QStringList{messageId(0)});
    m_controller->exitMultiSelectMode();
    QVERIFY(!m_controller->isMultiSelectMode());
    QCOMPARE(m_controller->selectedMessageCount(), 0);
    changes = 0;
    // Leaving when the mode is already off must not notify the listeners.
    m_controller->exitMultiSelectMode();
    QCOMPARE(changes, 0);
}

void TestChatPageSelection::deletingTheSelection_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("answer");     // the dialog's button; empty: no dialog expected
    QTest::addColumn<bool>("serverFails");
    QTest::addColumn<QStringList>("snacks");
    QTest::addColumn<bool>("modeAfter");
    QTest::addColumn<int>("messagesAfter");

    // With nothing selected there is a hint instead of a dialog, and the mode stays on so the user
    // can still choose.
    QTest::newRow("nothing selected") << 0 << QString() << false << QStringList{u"请先选择要删除的消息"_s} << true << 5;
    QTest::newRow("cancelled") << 2 << u"cancelButton"_s << false << QStringList() << true << 5;
    QTest::newRow("deleted") << 2 << u"confirmButton"_s << false << QStringList{u"已删除 2 条消息"_s} << false << 3;
    // A refused delete keeps both the mode and the messages, so the user can try again with the
    // same selection.
    QTest::newRow("the server refuses") << 2 << u"confirmButton"_s << true
                                        << QStringList{u"删除消息失败，请稍后重试"_s} << true << 5;
}

void TestChatPageSelection::deletingTheSelection()
{
    QFETCH(int, selected);
    QFETCH(QString, answer);
    QFETCH(bool, serverFails);
    QFETCH(QStringList, snacks);
    QFETCH(bool, modeAfter);
    QFETCH(int, messagesAfter);
    openChat();
    // Set before the delete starts; loading the conversation and its messages is already over and
    // goes through normally.
    if (serverFails)
        m_f->chatRoutes.setReply(QString::fromLatin1(FakeChatRoutes::kDeleteMessagesPath),
                                 FakeResponse::envelope(500, u"服务器错误"_s));

    // A message without an id switches the mode on with nothing selected, so the loop below alone
    // decides the count.
    MessageModel none;
    m_controller->enterMultiSelectMode(none);
    for (int i = 0; i < selected; ++i)
        m_controller->toggleMessageSelection(messageId(i));
    // Selected, then gone from the store: not counted.
    if (selected > 0) m_controller->toggleMessageSelection(u"ghost"_s);

    bool done = false;
    // Started without waiting, because the task cannot finish until the dialog it opens has been
    // answered further down.
    QCoro::connect(m_controller->deleteSelectedMessages(), this, [&done] { done = true; });
    if (!answer.isEmpty()) {
        QTRY_VERIFY(dialog());
        QCOMPARE(dialog()->property("title").toString(), u"删除消息"_s);
        // The number shown is the count of messages still in the store: with two selected plus
        // "ghost", the dialog says 2, not 3.
        QCOMPARE(dialog()->property("content").toString(),
                 u"确定删除选中的 %1 条消息吗？删除后仅自己不可见。"_s.arg(selected));
        QCOMPARE(dialog()->property("confirmText").toString(), u"删除"_s);
        answerDialog(answer);
    }
    // The dialog, mode and message checks below hold only once the whole task has ended, including
    // the server's answer.
    QTRY_VERIFY(done);
    QVERIFY(!dialog());
    QTRY_COMPARE(m_snacks->messages(), snacks);
    QCOMPARE(m_controller->isMultiSelectMode(), modeAfter);
    QCOMPARE(m_f->chat->messages(m_controller->conversationId()).size(), messagesAfter);
}

void TestChatPageSelection::deletingOneMessage()
{
    openChat();
    // Copied before the delete, so it can still be compared with the store's list once the message
    // is gone from it.
    const MessageModel target = m_f->chat->messages(m_controller->conversationId()).at(1);
    bool done = false;
    QCoro::connect(m_controller->deleteMessage(target), this, [&done] { done = true; });
    QTRY_VERIFY(dialog());
    QCOMPARE(dialog()->property("content").toString(), u"确定删除这条消息吗？删除后仅自己不可见。"_s);
    answerDialog(u"confirmButton"_s);
    QTRY_VERIFY(done);
    // One message gets its own wording, without the count that the multi-select delete shows.
    QTRY_COMPARE(m_snacks->messages(), QStringList{u"已删除"_s});
    QCOMPARE(m_f->chat->messages(m_controller->conversationId()).size(), 4);
    QVERIFY(!m_f->chat->messages(m_controller->conversationId()).contains(target));
}

void TestChatPageSelection::forwardingEndsTheModeOnlyWhenSent()
{
    openChat();
    MessageModel none;
    m_controller->enterMultiSelectMode(none);
    // The older message is selected first on purpose: the merged record further down must still
    // come out newest first.
    m_controller->toggleMessageSelection(messageId(2));
    m_controller->toggleMessageSelection(messageId(0));

    // Backed out: the selection stays.
    bool done = false;
    QCoro::connect(m_controller->forwardSelectedMessages(), this, [&done] { done = true; });
    // The picker opens while the task is running, so its route is waited for before the page is
    // searched.
    QTRY_COMPARE(m_f->routeNames().constLast(), AppRoutes::forwardSelection());
    auto *picker = topPage()->findChild<ForwardSelectionController *>(u"forwardSelection"_s);
    QVERIFY(picker);
    QCOMPARE(picker->mode(), u"messages"_s);
    // Going back ends the task without a target, which must leave the mode and both selected
    // messages as they were.
    m_f->rootNavigator()->pop();
    QTRY_VERIFY(done);
    QVERIFY(m_controller->isMultiSelectMode());
    QCOMPARE(m_controller->selectedMessageCount(), 2);

    // Merged and sent: one chat record of the two, newest first, and the mode ends.
    done = false;
    QCoro::connect(m_controller->mergeForwardSelectedMessages(), this, [&done] { done = true; });
    QTRY_COMPARE(m_f->routeNames().constLast(), AppRoutes::forwardSelection());
    // Fetched anew, because the earlier picker belonged to the page that was popped.
    picker = topPage()->findChild<ForwardSelectionController *>(u"forwardSelection"_s);
    QVERIFY(picker);
    QCOMPARE(picker->mode(), u"mergeForward"_s);
    QCOMPARE(picker->mergeForwardTitle(), u"李雷和韩梅梅的聊天记录"_s);
    // Chooses one target by its id and confirms without clicks; the picker's own page is not what
    // is tested here.
    picker->toggle(u"file"_s);
    picker->confirm();
    QTRY_VERIFY(done);
    QVERIFY(!m_controller->isMultiSelectMode());
    // Both messages travel in a single frame, as a chat record rather than as two separate sends.
    QTRY_COMPARE(sentFrames().size(), 1);
    const QJsonObject record = sentFrames().constFirst().value("content"_L1).toObject();
    QCOMPARE(record.value("type"_L1).toString(), u"chatRecord"_s);
    QCOMPARE(record.value("title"_L1).toString(), u"李雷和韩梅梅的聊天记录"_s);
    const QJsonArray items = record.value("messages"_L1).toArray();
    QCOMPARE(items.size(), 2);
    // Store index 0 is "第4条" and index 2 is "第2条", so the record follows the store's order and not
    // the order of selection.
    QCOMPARE(items.at(0).toObject().value("content"_L1).toObject().value("text"_L1).toString(), u"第4条"_s);
    QCOMPARE(items.at(1).toObject().value("content"_L1).toObject().value("text"_L1).toString(), u"第2条"_s);

    // Nothing selected: a hint, no picker.
    QCOMPARE(m_f->rootNavigator()->depth(), m_baseDepth);
    // Sending ended the mode and emptied the selection, so this call returns without opening
    // anything and can simply be run to its end.
    runTask(m_controller->forwardSelectedMessages());
    QCOMPARE(m_f->rootNavigator()->depth(), m_baseDepth);
    QTRY_VERIFY(m_snacks->messages().contains(u"请先选择要转发的消息"_s));
}

void TestChatPageSelection::mergedRecordTitle_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("withPeer");
    QTest::addColumn<QString>("title");

    QTest::newRow("group") << u"group"_s << true << u"群聊的聊天记录"_s;
    QTest::newRow("one-to-one") << u"single"_s << true << u"李雷和韩梅梅的聊天记录"_s;
    // Without a name for the peer the title drops both names instead of showing the user's alone.
    QTest::newRow("one-to-one without a peer's name") << u"single"_s << false << u"聊天记录"_s;
}

void TestChatPageSelection::mergedRecordTitle()
{
    QFETCH(QString, type);
    QFETCH(bool, withPeer);
    QFETCH(QString, title);
    openChat(type);
    if (!withPeer) {
        // Changes a copy and hands it back. The peer's name can come from toUser or from nickname,
        // so both are cleared.
        ConversationModel without = *m_controller->conversation();
        without.toUser.reset();
        without.nickname.reset();
        m_controller->setConversation(without);
    }
    QCOMPARE(m_controller->buildChatRecordTitle(), title);
}

void TestChatPageSelection::noticeRead_data()
{
    QTest::addColumn<bool>("serverFails");
    QTest::newRow("saved") << false;
    QTest::newRow("refused") << true;
}

// Follows one press of the read button through saving to either outcome. Success closes the dialog
// and reports the id through the callback; a refusal keeps the dialog open with the button usable
// again.
void TestChatPageSelection::noticeRead()
{
    QFETCH(bool, serverFails);
    openChat(u"group"_s);
    const QString updatePath = QString::fromLatin1(FakeChatRoutes::kUpdateConversationPath);
    // Only the update path is made to fail, after the chat has been loaded, so the dialog opens as
    // usual in both rows.
    if (serverFails) m_f->chatRoutes.setReply(updatePath, FakeResponse::envelope(500, u"服务器错误"_s));
    const ConversationNotice notice = *m_controller->conversation()->info.notice;
    QStringList readIds;
    bool closed = false;
    // The callback collects ids in a list, so a call made twice, or made after a refusal, would
    // show in the comparison.
    QCoro::connect(m_controller->showNoticeDialog(notice, [&readIds](const QString &id) { readIds.append(id); }), this,
                   [&closed] { closed = true; });

    QTRY_VERIFY(dialog());
    QCOMPARE(dialog()->property("title").toString(), u"群公告"_s);
    QCOMPARE(dialog()->findChild<QQuickItem *>(u"noticeText"_s)->property("text").toString(), u"周五下午开会"_s);
    QQuickItem *read = dialog()->findChild<QQuickItem *>(u"noticeReadButton"_s);
    clickItem(m_f->scene.window(), read);
    // While it saves, a second press does nothing.
    QVERIFY(m_controller->isSavingNoticeRead());
    QVERIFY(!read->isEnabled());
    // Calls the controller directly, since the disabled button would swallow a click. The request
    // count of 1 checked in both outcomes proves that this call sent nothing.
    m_controller->markNoticeRead(notice.objectId);

    if (serverFails) {
        QTRY_VERIFY(!m_controller->isSavingNoticeRead());
        QVERIFY(read->isEnabled());
        QVERIFY(dialog());
        // A refused save must not mark the notice as read locally.
        QCOMPARE(m_controller->conversation()->readNoticeId, std::nullopt);
        QCOMPARE(m_f->server.requestsTo(updatePath).size(), 1);
        // The dialog stays open after the refusal, so it has to be cancelled for the task to
        // finish; the callback is still not called.
        answerDialog(u"noticeCancelButton"_s);
        QTRY_VERIFY(closed);
        QCOMPARE(readIds, QStringList());
        return;
    }
    QTRY_VERIFY(closed);
    QVERIFY(!dialog());
    QCOMPARE(readIds, QStringList{u"n-1"_s});
    // After success the controller's own conversation carries the id too, without being loaded
    // again.
    QCOMPARE(m_controller->conversation()->readNoticeId, u"n-1"_s);
    QCOMPARE(m_f->server.requestsTo(updatePath).size(), 1);
    QCOMPARE(m_f->server.requestsTo(updatePath).constFirst().json().toObject().value("readNoticeId"_L1).toString(), u"n-1"_s);
}

// Each row gives a message content, the text lines shown for it, and whether the dialog offers a
// preview. The type decides about the preview: a video or audio without a url still has one.
void TestChatPageSelection::pinnedMessageBody_data()
{
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("canPreview");

    QTest::newRow("text") << QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"置顶的话"_s}} << QStringList{u"置顶的话"_s}
                          << false;
    QTest::newRow("no type reads as text") << QJsonObject{{u"text"_s, u"无类型"_s}} << QStringList{u"无类型"_s} << false;
    QTest::newRow("image") << QJsonObject{{u"type"_s, u"image"_s}, {u"url"_s, u"/upload/a.png"_s}}
                           << QStringList{u"图片消息"_s} << true;
    QTest::newRow("video") << QJsonObject{{u"type"_s, u"video"_s}} << QStringList{u"视频消息"_s} << true;
    QTest::newRow("audio") << QJsonObject{{u"type"_s, u"audio"_s}} << QStringList{u"语音消息"_s} << true;
    QTest::newRow("file") << QJsonObject{{u"type"_s, u"file"_s}, {u"fileName"_s, u"报告.pdf"_s}}
                          << QStringList{u"文件: 报告.pdf"_s} << true;
    // Missing names leave the labels in place with nothing behind them, so there are still three
    // lines.
    QTest::newRow("music without names") << QJsonObject{{u"type"_s, u"music"_s}}
                                         << QStringList{u"音乐消息"_s, u"歌曲: "_s, u"歌手: "_s} << true;
    // A type with no text of its own gets one general line and no preview.
    QTest::newRow("location") << QJsonObject{{u"type"_s, u"location"_s}} << QStringList{u"未知消息类型"_s} << false;
}

void TestChatPageSelection::pinnedMessageBody()
{
    QFETCH(QJsonObject, content);
    QFETCH(QStringList, lines);
    QFETCH(bool, canPreview);
    // A static function that needs no controller, so this test opens no chat.
    const QVariantMap body = ChatPageController::pinnedMessageBody(content);
    QCOMPARE(body.value(u"lines"_s).toStringList(), lines);
    QCOMPARE(body.value(u"canPreview"_s).toBool(), canPreview);
}

void TestChatPageSelection::pinnedMediaOpensThePreview()
{
    openChat();
    // Built by hand and never put into the store, so the dialog and the gallery must work from the
    // message passed in.
    MessageModel pinned;
    pinned.objectId = u"m-pin"_s;
    pinned.content = QJsonObject{{u"type"_s, u"file"_s}, {u"fileName"_s, u"报告.pdf"_s}, {u"url"_s, u"/upload/r.pdf"_s}};
    bool done = false;
    QCoro::connect(m_controller->showPinnedMessageDialog(pinned), this, [&done] { done = true; });
    QTRY_VERIFY(dialog());
    QCOMPARE(dialog()->property("title").toString(), u"置顶消息"_s);
    // Pressing preview closes the dialog and ends the task; the gallery is looked for only after
    // that.
    answerDialog(u"pinnedPreviewButton"_s);
    QTRY_VERIFY(done);
    QVERIFY(!dialog());
    // The gallery lies over the pages, on the pinned file's card.
    QQuickItem *gallery = nullptr;
    QTRY_VERIFY((gallery = MediaPreviewLauncher::activeOverlayEntry()));
    // The gallery is an overlay entry and not a route, so the navigator depth stays the same.
    QCOMPARE(m_f->rootNavigator()->depth(), m_baseDepth);
    // The pinned file is the one item to preview, hence index 0.
    QCOMPARE(gallery->property("initialIndex").toInt(), 0);
    QTRY_COMPARE(itemNamed(gallery, u"fileName"_s)->property("text").toString(), u"报告.pdf"_s);
    // Popping pages would not take the gallery away, as it is not on the navigator's stack, so the
    // test removes the entry itself.
    OverlayLayer::removeEntry(gallery);
}

BREVANT_TEST_MAIN(TestChatPageSelection)
#include "tst_chat_page_selection.moc"
