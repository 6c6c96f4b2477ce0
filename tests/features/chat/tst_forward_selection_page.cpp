/*
 * Opens the forward picker inside a running chat session, ticks rows by key, confirms, and reads
 * the outcome from three places: the route's result, the snack messages and the frames sent. init
 * seeds accounts, contacts and five conversations on the fake server and loads them into the
 * stores, so a page opened afterwards finds its data there. A test calls open() before it touches
 * a row, because the row helpers go through the controller that open() finds. Row keys carry their
 * kind: "user:" and "conversation:" for targets, "section:" for headings, "empty:" for a section
 * without matches, and "file" for file transfer.
 */
#include "chat_page_fixture.h"
#include "core/models/cloud_file_model.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/app_routes.h"
#include "core/utils/conversation_ids.h"
#include "fake_chat_routes.h"
#include "fake_contact_routes.h"
#include "features/chat/forward_selection_controller.h"
#include "features/chat/forward_selection_model.h"
#include "quick_item_lookup.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <QDir>
#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The seeded conversations all get this one time, so no expected row order here comes from a
// difference in their times.
const QDateTime kForwardTime(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC);
const auto kForwardContactTime = u"2026-05-01T08:00:00.000Z"_s;

QString forwardSelfId()
{
    return SessionFixture::liLei().objectId;
}

FakeUserRoutes::Account forwardAccount(const QString &id, const QString &nickname)
{
    return {.objectId = id, .account = id, .password = u"Pass-2024"_s, .nickname = nickname};
}

// Builds a conversation record and applies `changes` to it. A key such as "info.status" sets
// "status" in the nested info object; a key without that prefix sets a field of the user's own
// record.
QJsonObject forwardConversation(const QString &objectId, const QString &infoId, const QString &type,
                                const QJsonArray &members, const QJsonObject &changes = {})
{
    QJsonObject record = FakeChatRoutes::conversationRecord(objectId, infoId, kForwardTime);
    // toObject gives a copy, so the edits below take effect only through the insert of "info" at
    // the end.
    QJsonObject info = record.value("info"_L1).toObject();
    info.insert(u"type"_s, type);
    info.insert(u"members"_s, members);
    // Applied after type and members, so a change can override either of them.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.key().startsWith("info."_L1))
            info.insert(it.key().mid(5), it.value());
        else
            record.insert(it.key(), it.value());
    }
    record.insert(u"info"_s, info);
    return record;
}
} // namespace

// The forward picker on "/forward-selection" over the chat store and the
// contacts from the fake server: which targets it offers for a search, the
// file-transfer row, folding sections, and what each kind of forward sends
// to each kind of target.
class TestForwardSelectionPage : public QObject, private ChatPageFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void offeredTargets_data();
    void offeredTargets();
    void theFileTransferRowWithoutAStoredConversation();
    void sectionsFold();
    void forwards_data();
    void forwards();
    void confirmingThroughThePage();
    void refusedSendsAreNamed_data();
    void refusedSendsAreNamed();

private:
    // Pushes the page with `arguments` and returns its controller.
    ForwardSelectionController *open(const QVariantMap &arguments = {});
    QStringList rowKeys() const;
    // Gives -1 for a key that is not shown. The tests pass the result straight to at(), so the row
    // must be known to be there.
    int rowOf(const QString &key) const;
    MessageModel storedMessage(int index) const;

    // Belongs to the open page, not to the test; open() sets it and cleanup clears it before the
    // session is taken down.
    ForwardSelectionController *m_forward = nullptr;
    // What the page's route completed with; none while it is open.
    std::optional<QVariant> m_routeResult;
    // The navigator's depth before any push; one more than this means that the picker is open.
    int m_baseDepth = 0;
};

void TestForwardSelectionPage::init()
{
    QVERIFY(startChatSession());
    auto &routes = m_f->session.session.routes;
    routes.addAccount(forwardAccount(u"u-han"_s, u"韩梅梅"_s));
    routes.addAccount(forwardAccount(u"u-zhang"_s, u"张伟"_s));
    m_f->contactRoutes.addContact(FakeContactRoutes::contactRecord(u"k-han"_s, u"u-han"_s, u"韩梅梅"_s, kForwardContactTime));
    m_f->contactRoutes.addContact(
        FakeContactRoutes::contactRecord(u"k-zhang"_s, u"u-zhang"_s, u"张伟"_s, kForwardContactTime));

    // The one-to-one chat gets the info id that getSingleConversationInfoId derives from both
    // users. A forward to the contact 韩梅梅 and one to the chat with her therefore carry the same
    // conversationId.
    const QString me = forwardSelfId();
    m_f->chatRoutes.addConversation(forwardConversation(u"c-han"_s, getSingleConversationInfoId(me, u"u-han"_s),
                                                        u"single"_s, {me, u"u-han"_s}, {{u"type"_s, u"single"_s}}));
    m_f->chatRoutes.addConversation(forwardConversation(u"c-project"_s, u"g-project"_s, u"group"_s,
                                                        {me, u"u-han"_s, u"u-zhang"_s}, {{u"name"_s, u"项目组"_s}}));
    // Its own name is empty: found by no search, shown under the group's name.
    m_f->chatRoutes.addConversation(forwardConversation(u"c-design"_s, u"g-design"_s, u"group"_s, {me, u"u-zhang"_s},
                                                        {{u"info.name"_s, u"设计组"_s}}));
    // The next two groups must not be offered, for reasons kept in different places: "dismissed"
    // is the status of the shared info, while "leave" is the status of the user's own record.
    m_f->chatRoutes.addConversation(forwardConversation(u"c-gone"_s, u"g-gone"_s, u"group"_s, {me},
                                                        {{u"name"_s, u"已解散的组"_s}, {u"info.status"_s, u"dismissed"_s}}));
    m_f->chatRoutes.addConversation(forwardConversation(u"c-left"_s, u"g-left"_s, u"group"_s, {me},
                                                        {{u"name"_s, u"退出的组"_s}, {u"status"_s, u"leave"_s}}));
    // Both loads run to their end before a test opens the page, so its rows do not depend on
    // replies still under way.
    runTask(m_f->chat->loadConversations());
    runTask(m_f->contacts->loadAllContacts());
    m_baseDepth = m_f->rootNavigator()->depth();
}

void TestForwardSelectionPage::cleanup()
{
    m_forward = nullptr;
    stopChatSession();
}

ForwardSelectionController *TestForwardSelectionPage::open(const QVariantMap &arguments)
{
    // Clears the result of an earlier page, so a value found later can only come from this one.
    m_routeResult.reset();
    // The task completes when the route is popped, so waiting for it here would block while the
    // page is open. The callback stores the result instead.
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::forwardSelection(), arguments), this,
                   [this](const QVariant &result) { m_routeResult = result; });
    NavigatorState *root = m_f->rootNavigator();
    // Waits until the push shows in the depth. A timeout gives null, which is why callers wrap
    // open() in QVERIFY.
    if (!QTest::qWaitFor([&] { return root->depth() == m_baseDepth + 1; })) return nullptr;
    // Pages count from 0, so depth - 1 is the one on top. The controller is looked up among its
    // children by objectName.
    m_forward = root->pageAt(root->depth() - 1)->findChild<ForwardSelectionController *>(u"forwardSelection"_s);
    return m_forward;
}

QStringList TestForwardSelectionPage::rowKeys() const
{
    QStringList keys;
    for (const ForwardRow &row : m_forward->rows()->rows())
        keys.append(row.key);
    return keys;
}

int TestForwardSelectionPage::rowOf(const QString &key) const
{
    return int(rowKeys().indexOf(key));
}

void TestForwardSelectionPage::offeredTargets_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("keys");

    const QString contacts = u"section:通讯录"_s;
    const QString singles = u"section:私聊"_s;
    const QString groups = u"section:群聊"_s;
    // The dismissed group and the one the user left are missing. 张伟 stands before 韩梅梅, which
    // agrees with code point order (U+5F20 before U+97E9) and not with pinyin order.
    QTest::newRow("everything") << QString()
                                << QStringList{contacts, u"file"_s, u"user:u-zhang"_s, u"user:u-han"_s, singles,
                                               u"conversation:c-han"_s, groups, u"conversation:c-design"_s,
                                               u"conversation:c-project"_s};
    // The project group has 韩梅梅 as a member and is still not found: a group matches by its name,
    // not by the names of its members.
    QTest::newRow("a contact's and a peer's name")
        << u"韩"_s << QStringList{contacts, u"user:u-han"_s, singles, u"conversation:c-han"_s, groups, u"empty:群聊"_s};
    QTest::newRow("a group's own name, any case") << u"项目"_s
                                                  << QStringList{contacts, u"empty:通讯录"_s, singles, u"empty:私聊"_s,
                                                                 groups, u"conversation:c-project"_s};
    QTest::newRow("the group's shared name is not searched")
        << u"设计"_s << QStringList{contacts, u"empty:通讯录"_s, singles, u"empty:私聊"_s, groups, u"empty:群聊"_s};
    // The row's title, 文件传输助手, begins with the search text, so its absence shows that the row is
    // left out during a search rather than matched like a contact.
    QTest::newRow("no file-transfer row while searching")
        << u"文件"_s << QStringList{contacts, u"empty:通讯录"_s, singles, u"empty:私聊"_s, groups, u"empty:群聊"_s};
}

void TestForwardSelectionPage::offeredTargets()
{
    QFETCH(QString, search);
    QFETCH(QStringList, keys);
    QVERIFY(open());
    m_forward->setSearchText(search);
    QCOMPARE(rowKeys(), keys);

    const auto titleOf = [this](const QString &key) { return m_forward->rows()->rows().at(rowOf(key)).title; };
    // Only the unfiltered list holds all three rows; for another search rowOf could give -1 and
    // at() would go out of range.
    if (search.isEmpty()) {
        QCOMPARE(titleOf(u"conversation:c-han"_s), u"韩梅梅"_s);
        // The user's record has no name for this group, so the title falls back to the name in the
        // shared info.
        QCOMPARE(titleOf(u"conversation:c-design"_s), u"设计组"_s);
        QCOMPARE(titleOf(u"file"_s), u"文件传输助手"_s);
    }
}

void TestForwardSelectionPage::theFileTransferRowWithoutAStoredConversation()
{
    QVERIFY(open());
    QSignalSpy counts(m_forward, &ForwardSelectionController::selectionChanged);
    m_forward->toggle(u"file"_s);
    QCOMPARE(m_forward->selectedCount(), 1);
    QVERIFY(m_forward->rows()->rows().at(rowOf(u"file"_s)).selected);
    m_forward->toggle(u"file"_s);
    QCOMPARE(m_forward->selectedCount(), 0);
    QVERIFY(!m_forward->rows()->rows().at(rowOf(u"file"_s)).selected);
    // One signal for each toggle, for ticking and for unticking alike.
    QCOMPARE(counts.size(), 2);

    // Ticked and forwarded: the message goes to the user's file-transfer conversation.
    MessageModel message;
    message.objectId = u"m-1"_s;
    message.content = QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"存一下"_s}};
    // The page was opened without arguments, so the message is handed to the controller directly.
    m_forward->setMessage(QVariant::fromValue(message));
    m_forward->toggle(u"file"_s);
    m_forward->confirm();
    QTRY_COMPARE(sentFrames().size(), 1);
    // init seeds no file-transfer conversation, so the id must be derived from the user's own id
    // rather than looked up in the store.
    QCOMPARE(sentFrames().constFirst().value("conversationId"_L1).toString(), getFileConversationId(forwardSelfId()));
}

void TestForwardSelectionPage::sectionsFold()
{
    QVERIFY(open());
    // Ticked before its section is folded, so that the end of the test can see whether the tick
    // outlasts the folding. The same toggle() ticks a target and folds a section, depending on the
    // key.
    m_forward->toggle(u"user:u-han"_s);
    m_forward->toggle(u"section:通讯录"_s);
    m_forward->toggle(u"section:群聊"_s);
    // Folding removes the rows below a heading but not the heading. The contacts section also
    // takes the file-transfer row with it, and the section between the two folded ones is
    // untouched.
    QCOMPARE(rowKeys(),
             (QStringList{u"section:通讯录"_s, u"section:私聊"_s, u"conversation:c-han"_s, u"section:群聊"_s}));
    QVERIFY(!m_forward->rows()->rows().constFirst().expanded);
    // A folded section keeps its ticks.
    m_forward->toggle(u"section:通讯录"_s);
    QVERIFY(m_forward->rows()->rows().at(rowOf(u"user:u-han"_s)).selected);
    QCOMPARE(m_forward->selectedCount(), 1);
}

void TestForwardSelectionPage::forwards_data()
{
    QTest::addColumn<QString>("argument");
    // Per frame: "<conversationId>|<toUserId>|<content type>|<text or title or file name>".
    QTest::addColumn<QStringList>("frames");

    const QString me = forwardSelfId();
    const QString hanChat = getSingleConversationInfoId(me, u"u-han"_s);
    // Ticked: the contact 韩梅梅, the one-to-one chat with her, then the project group.
    QTest::newRow("one message") << u"message"_s
                                 << QStringList{hanChat + u"|u-han|text|第1条"_s, hanChat + u"||text|第1条"_s,
                                                u"g-project||text|第1条"_s};
    // The order is by target first and then by message: 韩梅梅 gets both messages before the next
    // target gets its first one.
    QTest::newRow("messages one by one")
        << u"messages"_s
        << QStringList{hanChat + u"|u-han|text|第1条"_s, hanChat + u"|u-han|text|第2条"_s, hanChat + u"||text|第1条"_s,
                       hanChat + u"||text|第2条"_s, u"g-project||text|第1条"_s, u"g-project||text|第2条"_s};
    // One chatRecord frame per target, however many messages were merged into it, labelled with
    // the title given along with them.
    QTest::newRow("merged") << u"mergeForwardMessages"_s
                            << QStringList{hanChat + u"|u-han|chatRecord|项目记录"_s, hanChat + u"||chatRecord|项目记录"_s,
                                           u"g-project||chatRecord|项目记录"_s};
    // A drive file: to a contact into the one-to-one conversation with them; the peer of a
    // two-member conversation goes along, a group's stays empty.
    QTest::newRow("cloud file") << u"cloudFile"_s
                                << QStringList{hanChat + u"|u-han|file|方案.pdf"_s, hanChat + u"|u-han|file|方案.pdf"_s,
                                               u"g-project||file|方案.pdf"_s};
    // The argument has a noteId and a preview but no title, so the frames carry the default 无标题.
    QTest::newRow("note without title") << u"note"_s
                                        << QStringList{hanChat + u"|u-han|note|无标题"_s,
                                                       hanChat + u"|u-han|note|无标题"_s, u"g-project||note|无标题"_s};
}

void TestForwardSelectionPage::forwards()
{
    QFETCH(QString, argument);
    QFETCH(QStringList, frames);
    const QString me = forwardSelfId();
    const QString hanChat = getSingleConversationInfoId(me, u"u-han"_s);
    // Builds the i-th message: id "m-1" with the text 第1条 for 1, and so on, each created a second
    // after the one before.
    const auto message = [&](int i) {
        MessageModel m;
        m.objectId = u"m-%1"_s.arg(i);
        m.userId = u"u-han"_s;
        m.conversationId = hanChat;
        m.content = QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"第%1条"_s.arg(i)}};
        m.createdAt = IsoDateTime::fromDateTime(kForwardTime.addSecs(i));
        return QVariant::fromValue(m);
    };
    QVariantMap arguments;
    if (argument == "message"_L1) arguments.insert(argument, message(1));
    if (argument == "messages"_L1 || argument == "mergeForwardMessages"_L1)
        arguments.insert(argument, QVariantList{message(1), message(2)});
    // The title is an argument of its own beside the list of messages, not a part of it.
    if (argument == "mergeForwardMessages"_L1) arguments.insert(u"mergeForwardTitle"_s, u"项目记录"_s);
    if (argument == "cloudFile"_L1)
        arguments.insert(argument, QVariant::fromValue(CloudFileModel{.objectId = u"d-7"_s, .name = u"方案.pdf"_s,
                                                                      .url = u"/upload/d7.pdf"_s, .fileSize = 2048}));
    if (argument == "note"_L1) arguments.insert(argument, QVariantMap{{u"noteId"_s, u"n-3"_s}, {u"preview"_s, u"要点"_s}});
    QVERIFY(open(arguments));

    // The chat is ticked before the contact, yet the expected frames start with the contact.
    // Frames follow the order of the rows, not the order of ticking.
    m_forward->toggle(u"conversation:c-han"_s);
    m_forward->toggle(u"user:u-han"_s);
    m_forward->toggle(u"conversation:c-project"_s);
    m_forward->confirm();

    // The page closes with true at once; the sends go on behind it.
    QTRY_VERIFY(m_routeResult);
    QCOMPARE(*m_routeResult, QVariant(true));
    QTRY_COMPARE(m_snacks->messages(), QStringList{u"转发成功"_s});
    QTRY_COMPARE(sentFrames().size(), frames.size());
    // The count is already right at this point. The short wait lets a surplus frame arrive, which
    // the comparison of the whole list would then catch.
    QTest::qWait(20);
    QStringList seen;
    for (const QJsonObject &frame : sentFrames()) {
        const QJsonObject content = frame.value("content"_L1).toObject();
        const QString type = content.value("type"_L1).toString();
        // Each content type keeps its label in a different field: text in "text", a file in
        // "fileName", chat records and notes in "title".
        const QString label = type == "text"_L1 ? content.value("text"_L1).toString()
                              : type == "file"_L1 ? content.value("fileName"_L1).toString()
                                                  : content.value("title"_L1).toString();
        seen.append(frame.value("conversationId"_L1).toString() + u'|' + frame.value("toUserId"_L1).toString() +
                    u'|' + type + u'|' + label);
        if (type == "file"_L1) {
            QCOMPARE(content.value("url"_L1).toString(), u"/upload/d7.pdf"_s);
            QCOMPARE(content.value("fileSize"_L1).toInteger(), 2048);
            QCOMPARE(content.value("cloudDriveId"_L1).toString(), u"d-7"_s);
            QCOMPARE(content.value("fromCloudDrive"_L1).toBool(), true);
        }
        if (type == "note"_L1) {
            QCOMPARE(content.value("noteId"_L1).toString(), u"n-3"_s);
            QCOMPARE(content.value("preview"_L1).toString(), u"要点"_s);
            // The fallback of -1 tells a missing mediaCount from a real 0, so the field has to be
            // present.
            QCOMPARE(content.value("mediaCount"_L1).toInt(-1), 0);
        }
    }
    QCOMPARE(seen, frames);
}

void TestForwardSelectionPage::confirmingThroughThePage()
{
    MessageModel message;
    message.objectId = u"m-9"_s;
    message.content = QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"转给你"_s}};
    QVERIFY(open({{u"message"_s, QVariant::fromValue(message)}}));
    NavigatorState *root = m_f->rootNavigator();
    QQuickItem *page = root->pageAt(root->depth() - 1);
    // While the StackView runs its push transition the page is still moving, and a click point
    // computed then could miss the row.
    QTRY_VERIFY(!root->stackView()->property("busy").toBool());

    QQuickItem *confirm = itemNamed(page, u"forwardConfirm"_s);
    QVERIFY(confirm);
    QQuickItem *row = nullptr;
    // Looks the row up again on each try, because its item may be created only after the page is
    // shown. The inner parentheses mark the assignment as intended.
    QTRY_VERIFY((row = itemNamed(page, u"forwardRow_user:u-zhang"_s)));
    // A point 20 pixels in from the row's top left corner, mapped to scene coordinates because
    // mouseClick works on the window.
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {}, row->mapToScene(QPointF(20, 20)).toPoint());
    QTRY_COMPARE(m_forward->selectedCount(), 1);
    // For looking at: the page with one target ticked.
    settle();
    const QString shots = QDir::temp().filePath(u"brevant-chat-screens"_s);
    // QImage::save does not create folders, so the folder has to exist before the picture is
    // written.
    QDir().mkpath(shots);
    QVERIFY(m_f->scene.window()->grabWindow().save(QDir(shots).filePath(u"forward-selection.png"_s)));
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {},
                      confirm->mapToScene(QPointF(confirm->width() / 2, confirm->height() / 2)).toPoint());
    QTRY_VERIFY(m_routeResult);
    QCOMPARE(*m_routeResult, QVariant(true));
    QTRY_COMPARE(sentFrames().size(), 1);
    // No one-to-one conversation with 张伟 is seeded, so this also covers a contact the user has no
    // stored chat with.
    QCOMPARE(sentFrames().constFirst().value("toUserId"_L1).toString(), u"u-zhang"_s);
}

void TestForwardSelectionPage::refusedSendsAreNamed_data()
{
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<bool>("withPayload");
    QTest::addColumn<QStringList>("snacks");
    QTest::addColumn<bool>("closes");

    // The project group has 韩梅梅 as a member too, but her refusal concerns one-to-one messages. So
    // one target fails, the snack names her alone, and the page closes although not everything was
    // sent.
    QTest::newRow("one of three refused")
        << QStringList{u"user:u-zhang"_s, u"conversation:c-han"_s, u"conversation:c-project"_s} << true
        << QStringList{u"部分转发失败: 韩梅梅"_s} << true;
    QTest::newRow("every one refused: the page stays")
        << QStringList{u"conversation:c-han"_s} << true << QStringList{u"转发失败: 韩梅梅"_s} << false;
    // Here a target is ticked but the page was opened without arguments, so confirming gives a
    // message and starts no send.
    QTest::newRow("nothing to forward") << QStringList{u"user:u-zhang"_s} << false
                                        << QStringList{u"没有可转发的内容"_s} << false;
}

void TestForwardSelectionPage::refusedSendsAreNamed()
{
    QFETCH(QStringList, ticked);
    QFETCH(bool, withPayload);
    QFETCH(QStringList, snacks);
    QFETCH(bool, closes);
    // 韩梅梅 removed the user: one-to-one messages to her are refused.
    m_exchange->setRemovedBy(u"u-han"_s, forwardSelfId());
    MessageModel message;
    message.objectId = u"m-5"_s;
    message.content = QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"通知"_s}};
    QVERIFY(open(withPayload ? QVariantMap{{u"message"_s, QVariant::fromValue(message)}} : QVariantMap()));
    for (const QString &key : ticked)
        m_forward->toggle(key);

    m_forward->confirm();
    // Checked with no event loop turn in between: confirm() must set the sending state before it
    // returns, not when the first answer comes.
    if (withPayload) QVERIFY(m_forward->isSending());
    // The whole list is compared, so a success message shown beside the failure would make this
    // fail.
    QTRY_COMPARE(m_snacks->messages(), snacks);
    QTRY_VERIFY(!m_forward->isSending());
    if (closes) {
        QTRY_VERIFY(m_routeResult);
        QCOMPARE(*m_routeResult, QVariant(true));
    } else {
        // That the page stays open cannot be waited for as a condition, so the test allows 50 ms
        // in which a late close would show.
        QTest::qWait(50);
        QVERIFY(!m_routeResult);
        QCOMPARE(m_f->rootNavigator()->depth(), m_baseDepth + 1);
    }
    // Without a payload nothing may reach the server, not even an empty message to the ticked
    // contact.
    if (!withPayload) QVERIFY(sentFrames().isEmpty());
}

BREVANT_TEST_MAIN(TestForwardSelectionPage)
#include "tst_forward_selection_page.moc"

