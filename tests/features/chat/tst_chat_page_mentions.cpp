/*
 * Checks how "@" mentions behave on a group chat page, by changing the real input field and
 * reading back the controller's text, cursor and held ids. Each test starts with
 * openConversation(), which puts a conversation on the fake server, loads it into the chat store,
 * builds the page on it and records the navigator depth. The picker helpers measure against that
 * depth, so they mean nothing before it is set. Picks go through real mouse clicks, while back is
 * a plain pop of the root navigator. The table-driven tests take their expected text, cursor and
 * start positions from the matching _data() function.
 */
#include "chat_page_fixture.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/app_routes.h"
#include "fake_chat_routes.h"
#include "quick_item_lookup.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <QJSEngine>
#include <QJSValue>
#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The server record, the store lookup and membersOf() all use this one id, so the helpers reach
// the same group without passing it around.
const auto kMentionGroup = u"g_mentions"_s;
const QDateTime kMentionTime(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC);

// The id doubles as the account name, so one string identifies a user in the member lists and in
// the expected results.
FakeUserRoutes::Account mentionAccount(const QString &id, const QString &nickname)
{
    return {.objectId = id, .account = id, .password = u"Pass-2024"_s, .nickname = nickname};
}

QString mentionSelfId()
{
    return SessionFixture::liLei().objectId;
}

// Built by hand because no account has the id "all": member() searches the group's loaded members
// and would return an empty user for it.
UserModel everybody()
{
    UserModel all;
    all.objectId = u"all"_s;
    all.nickname = u"所有人"_s;
    return all;
}
} // namespace

// Mentions on the chat screen: "@" typed into a group conversation's input
// opens the member picker, the picked members go into the text as
// "@nickname ", the held mentions follow the text, and the sent message
// carries their ids.
class TestChatPageMentions : public QObject, private ChatPageFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void whatOpensThePicker_data();
    void whatOpensThePicker();
    void pickedMembersGoIntoTheText_data();
    void pickedMembersGoIntoTheText();
    void theKeyboardComesBackWhenThePickerCloses();
    void mentionsFollowTheText();
    void removingAMentionCutsItsTextAndOneBlank();
    void mentionFromAnAvatar_data();
    void mentionFromAnAvatar();
    void theSentMessageCarriesTheMentionedIds();
    void anotherConversationDropsTheMentions();

private:
    // Opens a conversation of `type` ("group" or "single") with the user,
    // 韩梅梅, 张伟 and a second 韩梅梅.
    void openConversation(const QString &type = u"group"_s);
    // The member the server knows under `id` (as the store loaded it).
    UserModel member(const QString &id) const;
    // A negative cursor means the end of the text.
    void setText(const QString &text, int cursor = -1);
    QString text() const { return field()->property("text").toString(); }
    int cursor() const { return field()->property("cursorPosition").toInt(); }
    QStringList mentionedIds() const { return m_controller->atUserIds(); }
    bool pickerIsOpen() const;
    // As the picker does: hands the users to the controller's callback, then closes.
    void pick(const QList<UserModel> &users);
    void closePickerByBack();

    // Root navigator depth with the chat page in place and no picker; openConversation() sets it
    // last.
    int m_baseDepth = 0;
    // Counts how often the controller asked for the keyboard. Qt Test runs every test and data row
    // on one object, so init() has to reset it.
    int m_keyboardActivations = 0;
};

void TestChatPageMentions::init()
{
    QVERIFY(startChatSession());
    // Two accounts share the nickname 韩梅梅 under different ids, so the tests can tell whether a
    // mention is tracked by id or merely by its visible text.
    for (const auto &[id, nickname] : {std::pair{u"u-han"_s, u"韩梅梅"_s}, std::pair{u"u-zhang"_s, u"张伟"_s},
                                       std::pair{u"u-twin"_s, u"韩梅梅"_s}})
        m_f->session.session.routes.addAccount(mentionAccount(id, nickname));
    m_keyboardActivations = 0;
}

void TestChatPageMentions::cleanup()
{
    stopChatSession();
}

// The order matters: the record has to be complete before the fake server gets it, the store has
// to load it before getConversation() can find it, and the page is built from the model found
// there. A "single" conversation holds only the user and u-han, a group all four members.
void TestChatPageMentions::openConversation(const QString &type)
{
    QJsonObject record = FakeChatRoutes::conversationRecord(u"c_mentions"_s, kMentionGroup, kMentionTime);
    // QJsonObject is a value type, so this is a copy; the changes below reach the record only
    // through the insert of "info" further down.
    QJsonObject info = record.value("info"_L1).toObject();
    info.insert(u"type"_s, type);
    info.insert(u"members"_s, type == "group"_L1 ? QJsonArray{mentionSelfId(), u"u-han"_s, u"u-zhang"_s, u"u-twin"_s}
                                                 : QJsonArray{mentionSelfId(), u"u-han"_s});
    record.insert(u"info"_s, info);
    m_f->chatRoutes.addConversation(record);
    runTask(m_f->chat->loadConversations());
    const std::optional<ConversationModel> conversation = m_f->chat->getConversation(kMentionGroup);
    // Stops here if the store has no such conversation, before the optional is dereferenced.
    QVERIFY(conversation);
    buildChatPage(*conversation);
    // Replaces real keyboard focus with a counter, so a test can assert how often and at which
    // moment the keyboard was requested.
    m_controller->setOnActivateKeyboard([this] { ++m_keyboardActivations; });
    // Taken after the page is built, so that an open picker is exactly one level above it.
    m_baseDepth = m_f->rootNavigator()->depth();
}

// Callers run loadGroupMembers() first. An unknown id gives a user with an empty objectId, which
// atUser() refuses, so a wrong id shows up as a failed check rather than as a strange mention.
UserModel TestChatPageMentions::member(const QString &id) const
{
    for (const UserModel &user : m_f->chat->membersOf(kMentionGroup))
        if (user.objectId == id) return user;
    return {};
}

// The text goes first because a cursor position only has meaning within the text already in the
// field. Both count UTF-16 units, and each Chinese character used here is one unit.
void TestChatPageMentions::setText(const QString &text, int cursor)
{
    field()->setProperty("text", text);
    field()->setProperty("cursorPosition", cursor < 0 ? int(text.size()) : cursor);
}

// Requires exactly one extra level as well as the right route on top, so a second picker stacked
// over the first would not pass as open.
bool TestChatPageMentions::pickerIsOpen() const
{
    NavigatorState *root = m_f->rootNavigator();
    return root->depth() == m_baseDepth + 1 && m_f->routeNames().constLast() == AppRoutes::userSelection();
}

// Goes through the picker's own rows and confirm bar, so the result reaches the controller the way
// a user's choice does. Users are tapped in list order, and the picker must already have been
// asked for.
void TestChatPageMentions::pick(const QList<UserModel> &users)
{
    QTRY_VERIFY(pickerIsOpen());
    NavigatorState *root = m_f->rootNavigator();
    QQuickItem *picker = root->pageAt(root->depth() - 1);
    // Click points are computed from where an item is at that moment, so the page transition has
    // to end before the first click.
    QTRY_VERIFY(!root->stackView()->property("busy").toBool());
    QQuickWindow *window = m_f->scene.window();
    const auto click = [window](QQuickItem *item) {
        QVERIFY(item && item->isVisible());
        // mouseClick() expects window coordinates, hence the mapping of the item's centre to the
        // scene.
        QTest::mouseClick(window, Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    };
    // As the user does: a tap on each row, then "确认".
    for (const UserModel &user : users) {
        QQuickItem *row = nullptr;
        // The row may not exist yet; the assignment sits inside the macro so that the lookup is
        // repeated until it finds one.
        QTRY_VERIFY((row = itemNamed(picker, u"userRow_"_s + user.objectId)));
        click(row);
    }
    click(itemNamed(picker, u"userConfirmBar"_s));
    // The page leaving the stack and the controller finishing its selection are waited for
    // separately; callers read the text straight afterwards, so both must be over.
    QTRY_COMPARE(root->depth(), m_baseDepth);
    QTRY_VERIFY(!m_controller->isSelectingAtUsers());
}

// Pops the picker without handing over a result, then waits until the controller has noticed that
// the selection ended.
void TestChatPageMentions::closePickerByBack()
{
    QTRY_VERIFY(pickerIsOpen());
    m_f->rootNavigator()->pop();
    QTRY_VERIFY(!m_controller->isSelectingAtUsers());
}

// The rows differ in how the text changes between two states. The picker is expected only when a
// group's text grows by exactly one "@", at any position.
void TestChatPageMentions::whatOpensThePicker_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("opens");

    QTest::newRow("typed at the end") << u"group"_s << u"你好"_s << u"你好@"_s << true;
    QTest::newRow("typed in the middle") << u"group"_s << u"你好"_s << u"你@好"_s << true;
    QTest::newRow("typed into a one-to-one chat") << u"single"_s << u"你好"_s << u"你好@"_s << false;
    // Two characters arrive at once, so this counts as a paste although one of them is "@".
    QTest::newRow("pasted with other text") << u"group"_s << u"你好"_s << u"你好@x"_s << false;
    // The length stays 2 while 好 turns into "@": a replacement, not an insertion.
    QTest::newRow("typed over a selection") << u"group"_s << u"你好"_s << u"你@"_s << false;
    QTest::newRow("another character typed") << u"group"_s << u"你好"_s << u"你好a"_s << false;
}

void TestChatPageMentions::whatOpensThePicker()
{
    QFETCH(QString, type);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, opens);
    openConversation(type);

    // The first call sets the text that the second is compared with; the step between the two is
    // what is under test.
    setText(before);
    setText(after);

    if (!opens) {
        // Nothing signals that a picker will not open, so the event loop runs for a moment before
        // its absence is checked.
        QTest::qWait(50);
        QVERIFY(!pickerIsOpen());
        QVERIFY(!m_controller->isSelectingAtUsers());
        QCOMPARE(text(), after);
        return;
    }
    QTRY_VERIFY(pickerIsOpen());
    QVERIFY(m_controller->isSelectingAtUsers());
    // The group's members without the user, in the group's order.
    NavigatorState *root = m_f->rootNavigator();
    // The picker receives its candidates as the "users" route argument, read here from the top
    // page. Comparing a list of ids checks the order too, not just the membership.
    QStringList offered;
    for (const QVariant &user : root->pageAt(root->depth() - 1)->property("arguments").toMap().value(u"users"_s).toList())
        offered.append(user.value<UserModel>().objectId);
    QCOMPARE(offered, (QStringList{u"u-han"_s, u"u-zhang"_s, u"u-twin"_s}));
    // Another "@" while the picker is open opens no second one.
    setText(after + u'@');
    QTest::qWait(20);
    QCOMPARE(root->depth(), m_baseDepth + 1);
    // Ends the pending selection before cleanup() stops the session.
    closePickerByBack();
}

void TestChatPageMentions::pickedMembersGoIntoTheText_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("typedAt");       // where "@" is typed; -1: the "@" button
    QTest::addColumn<QString>("meanwhile");  // the text set while the picker is open; empty: unchanged
    QTest::addColumn<QList<int>>("selection"); // selected before the pick; empty: none
    QTest::addColumn<QStringList>("mentionedBefore");
    QTest::addColumn<QStringList>("picked");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QList<int>>("starts");

    const QStringList both{u"u-han"_s, u"u-zhang"_s};
    // The typed "@" at index 2 is replaced. "@韩梅梅 " is 5 units and "@张伟 " is 4, so the mentions
    // start at 2 and 2 + 5 = 7 and the cursor ends at 2 + 9 = 11.
    QTest::newRow("over the typed @ in the middle, two members")
        << u"你好世界"_s << 2 << QString() << QList<int>() << QStringList() << both << u"你好@韩梅梅 @张伟 世界"_s << 11
        << both << QList<int>{2, 7};
    // Setting 世界 removes the typed "@", and the empty selection {1, 1} just places the cursor.
    // Insertion falls back to index 1, leaving the cursor at 1 + 5 = 6.
    QTest::newRow("the typed @ is gone: at the cursor")
        << u"你好世界"_s << 2 << u"世界"_s << QList<int>{1, 1} << QStringList() << QStringList{u"u-han"_s}
        << u"世@韩梅梅 界"_s << 6 << QStringList{u"u-han"_s} << QList<int>{1};
    // A selected range is neither replaced nor used as a position: the mention starts at 4, the
    // end of the text, and the cursor lands on 4 + 4 = 8.
    QTest::newRow("the @ button with a range selected: at the end")
        << u"你好世界"_s << -1 << QString() << QList<int>{0, 2} << QStringList() << QStringList{u"u-zhang"_s}
        << u"你好世界@张伟 "_s << 8 << QStringList{u"u-zhang"_s} << QList<int>{4};
    QTest::newRow("the @ button: at the cursor")
        << u"你好世界"_s << -1 << QString() << QList<int>{1, 1} << QStringList() << QStringList{u"u-zhang"_s}
        << u"你@张伟 好世界"_s << 5 << QStringList{u"u-zhang"_s} << QList<int>{1};
    // After the earlier mention the text is 6 units long, so "@" is typed at index 6 and replaced
    // by the 张伟 mention alone, which ends at 10.
    QTest::newRow("a member mentioned already is left out")
        << u"好"_s << 1 << QString() << QList<int>() << QStringList{u"u-han"_s} << both << u"好@韩梅梅 @张伟 "_s << 10
        << both << QList<int>{1, 6};
    // With nobody new to insert, even the typed "@" stays: 1 + 5 + 1 = 7 units, with the cursor
    // behind it.
    QTest::newRow("only members mentioned already: nothing changes")
        << u"好"_s << 1 << QString() << QList<int>() << QStringList{u"u-han"_s} << QStringList{u"u-han"_s}
        << u"好@韩梅梅 @"_s << 7 << QStringList{u"u-han"_s} << QList<int>{1};
    QTest::newRow("everybody") << QString() << 0 << QString() << QList<int>() << QStringList() << QStringList{u"all"_s}
                               << u"@所有人 "_s << 5 << QStringList{u"all"_s} << QList<int>{0};
}

void TestChatPageMentions::pickedMembersGoIntoTheText()
{
    QFETCH(QString, start);
    QFETCH(int, typedAt);
    QFETCH(QString, meanwhile);
    QFETCH(QList<int>, selection);
    QFETCH(QStringList, mentionedBefore);
    QFETCH(QStringList, picked);
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(QStringList, ids);
    QFETCH(QList<int>, starts);
    openConversation();
    runTask(m_controller->loadGroupMembers());

    setText(start);
    for (const QString &id : mentionedBefore)
        QVERIFY(m_controller->atUser(member(id)));

    if (typedAt >= 0) {
        // Written with this-> because the fetched locals named text and cursor hide the member
        // functions.
        QString typed = this->text();
        // Earlier mentions have lengthened the text, so those rows ignore typedAt and type at the
        // end.
        typed.insert(mentionedBefore.isEmpty() ? typedAt : int(typed.size()), u'@');
        // This leaves the cursor at the end, yet the first row expects the mentions at index 2:
        // the position of the typed "@" decides, not the cursor.
        setText(typed);
    } else {
        // Opens the picker as the button does, with no "@" in the text to replace.
        m_controller->startAtUserMode();
    }
    QTRY_VERIFY(pickerIsOpen());
    if (!meanwhile.isEmpty()) setText(meanwhile);
    if (!selection.isEmpty()) QMetaObject::invokeMethod(field(), "select", Q_ARG(int, selection.at(0)), Q_ARG(int, selection.at(1)));

    QList<UserModel> users;
    for (const QString &id : picked)
        users.append(id == "all"_L1 ? everybody() : member(id));
    pick(users);

    QCOMPARE(this->text(), text);
    QCOMPARE(this->cursor(), cursor);
    QCOMPARE(mentionedIds(), ids);
    QList<int> heldStarts;
    for (const AtMention &mention : m_controller->atMentions())
        heldStarts.append(mention.start);
    QCOMPARE(heldStarts, starts);
}

void TestChatPageMentions::theKeyboardComesBackWhenThePickerCloses()
{
    openConversation();
    setText(u"@"_s);
    QTRY_VERIFY(pickerIsOpen());
    QCOMPARE(m_keyboardActivations, 0);
    closePickerByBack();
    // Closed by back: nothing inserted, the typed "@" stays, the keyboard comes back.
    QCOMPARE(text(), u"@"_s);
    QCOMPARE(mentionedIds(), QStringList());
    QCOMPARE(m_keyboardActivations, 1);

    // Picked: the keyboard comes back once, when the picker has closed.
    setText(u"@@"_s);
    // Needed before member() can find 张伟; the picker may already be opening meanwhile, and pick()
    // waits for it.
    runTask(m_controller->loadGroupMembers());
    pick({member(u"u-zhang"_s)});
    // Only the second, newly typed "@" is replaced by the mention; the first is ordinary text from
    // the closed picker.
    QCOMPARE(text(), u"@@张伟 "_s);
    QCOMPARE(m_keyboardActivations, 2);
}

void TestChatPageMentions::mentionsFollowTheText()
{
    openConversation();
    runTask(m_controller->loadGroupMembers());
    int changes = 0;
    m_controller->addListener([&changes] { ++changes; });
    setText(u"看"_s);
    QVERIFY(m_controller->atUser(member(u"u-han"_s)));
    QVERIFY(m_controller->atUser(member(u"u-twin"_s)));
    QCOMPARE(text(), u"看@韩梅梅 @韩梅梅 "_s);
    QCOMPARE(mentionedIds(), (QStringList{u"u-han"_s, u"u-twin"_s}));

    // Two mentions with one text each stay while that text is anywhere in the input.
    setText(u"看@韩梅梅 "_s);
    QCOMPARE(mentionedIds(), (QStringList{u"u-han"_s, u"u-twin"_s}));
    // Restarted so that the count covers the next edit only; dropping two mentions must give one
    // notification, not two.
    changes = 0;
    // One character of the text deleted: both mentions go at this change.
    setText(u"看@韩梅 "_s);
    QCOMPARE(mentionedIds(), QStringList());
    QCOMPARE(changes, 1);
}

void TestChatPageMentions::removingAMentionCutsItsTextAndOneBlank()
{
    openConversation();
    runTask(m_controller->loadGroupMembers());
    setText(u"请"_s);
    QVERIFY(m_controller->atUser(member(u"u-han"_s)));
    QVERIFY(m_controller->atUser(member(u"u-zhang"_s)));
    setText(text() + u"看看"_s);
    QCOMPARE(text(), u"请@韩梅梅 @张伟 看看"_s);

    // Cuts "@韩梅梅" and the blank behind it, 5 units from index 1. The cursor, which was at the end,
    // moves to where the cut began.
    m_controller->removeAtUser(member(u"u-han"_s));
    QCOMPARE(text(), u"请@张伟 看看"_s);
    QCOMPARE(cursor(), 1);
    QCOMPARE(mentionedIds(), QStringList{u"u-zhang"_s});

    // No blank behind it: only the text goes.
    setText(u"请@张伟"_s);
    // The mention survived the setText() above because its text "@张伟" is still there; the blank
    // behind it is not needed to keep it.
    m_controller->removeAtUser(member(u"u-zhang"_s));
    QCOMPARE(text(), u"请"_s);
    QCOMPARE(mentionedIds(), QStringList());
}

void TestChatPageMentions::mentionFromAnAvatar_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<bool>("twice");
    QTest::addColumn<bool>("mentioned");

    QTest::newRow("a member") << u"group"_s << u"u-zhang"_s << false << true;
    QTest::newRow("the user") << u"group"_s << mentionSelfId() << false << false;
    QTest::newRow("a user without id") << u"group"_s << QString() << false << false;
    QTest::newRow("mentioned already") << u"group"_s << u"u-zhang"_s << true << false;
    QTest::newRow("in a one-to-one chat") << u"single"_s << u"u-han"_s << false << false;
}

void TestChatPageMentions::mentionFromAnAvatar()
{
    QFETCH(QString, type);
    QFETCH(QString, userId);
    QFETCH(bool, twice);
    QFETCH(bool, mentioned);
    openConversation(type);
    // The cursor is put at the start so that a mention appended at the end cannot be explained by
    // the cursor position.
    setText(u"你好"_s, 0);
    // Made by hand instead of through member(), which allows an empty id or the user's own and
    // needs no loaded members.
    UserModel user;
    user.objectId = userId;
    user.nickname = u"张伟"_s;
    if (twice) QVERIFY(m_controller->atUser(user));
    const QString before = text();
    // Read after the optional first mention, so a keyboard request made by that one is not counted
    // against the second.
    const int activations = m_keyboardActivations;

    QCOMPARE(m_controller->atUser(user), mentioned);
    if (mentioned) {
        // At the end, whatever the cursor; the keyboard comes back at once.
        QCOMPARE(text(), u"你好@张伟 "_s);
        QCOMPARE(cursor(), 6);
        QCOMPARE(m_keyboardActivations, activations + 1);
    } else {
        QCOMPARE(text(), before);
        QCOMPARE(m_keyboardActivations, activations);
    }
}

// The sent text ends without the blank that follows a mention in the input. The last frame check
// needs an explicit null: for an absent key QJsonObject gives an undefined value, for which
// isNull() is false.
void TestChatPageMentions::theSentMessageCarriesTheMentionedIds()
{
    openConversation();
    runTask(m_controller->loadGroupMembers());
    setText(u"开会"_s);
    m_controller->selectAtUsers({member(u"u-han"_s), everybody()}, true);
    runTask(m_controller->sendMessage());

    QCOMPARE(sentFrames().size(), 1);
    const QJsonObject frame = sentFrames().constFirst();
    const QJsonObject content = frame.value("content"_L1).toObject();
    QCOMPARE(content.value("text"_L1).toString(), u"开会@韩梅梅 @所有人"_s);
    QCOMPARE(content.value("atUserIds"_L1).toArray(), (QJsonArray{u"u-han"_s, u"all"_s}));
    // Mentions travel inside the content only.
    QVERIFY(frame.value("atUserIds"_L1).isNull());
    QCOMPARE(text(), QString());
    QCOMPARE(mentionedIds(), QStringList());
}

void TestChatPageMentions::anotherConversationDropsTheMentions()
{
    openConversation();
    runTask(m_controller->loadGroupMembers());
    QVERIFY(m_controller->atUser(member(u"u-han"_s)));
    int changes = 0;
    // Added after the mention was made, so the single change counted is the one from leaving the
    // conversation.
    m_controller->addListener([&changes] { ++changes; });
    m_controller->setConversation(std::nullopt);
    QCOMPARE(mentionedIds(), QStringList());
    QCOMPARE(changes, 1);
}

// The .moc include has to follow the class, since the generated code for a Q_OBJECT class in a
// .cpp file needs its full definition.
BREVANT_TEST_MAIN(TestChatPageMentions)
#include "tst_chat_page_mentions.moc"
