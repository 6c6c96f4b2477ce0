/*
 * Runs the complaint form in a signed-in chat session against a fake server, and checks both what
 * the form shows and the exact bytes it sends. init() starts the session and hands a ReportApi to
 * ReportPageState through a static setter, before a page exists that could need it; cleanup()
 * takes both down again. A test opens the page with open(), which leaves the page's state object
 * in m_state, then chooses a reason, sets the description and submits. It reads the outcome from
 * the recorded snack bars, the depth of the navigator and the requests kept by the chat routes.
 */
#include "chat_page_fixture.h"
#include "core/api/report_api.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/app_routes.h"
#include "fake_brevant_server.h"
#include "fake_chat_routes.h"
#include "fake_request.h"
#include "features/chat/report_page_state.h"
#include "quick_item_lookup.h"
#include "shared/constants/app_theme.h"
#include "test_registry.h"

#include <QAccessible>
#include <QDir>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// Names the request when the fake routes are scripted or asked what they received. Paths in the
// server's own reply signal are matched by this ending.
constexpr auto kReportPath = "report/submit";

QJsonObject reportedContent()
{
    // QJsonObject keeps its keys sorted, so "text" comes before "type" in the expected bodies,
    // whatever the order here.
    return QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"加微信领红包"_s}};
}
} // namespace

// The complaint form on "/report" against the fake server: what the target
// line says, choosing a reason, the description's limit, the body each kind
// of report sends, and what a refused or a late answer does to the form.
class TestReportPage : public QObject, private ChatPageFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void targetLine_data();
    void targetLine();
    void reportBodies_data();
    void reportBodies();
    void withoutAReasonNothingIsSent();
    void aChosenReasonCanOnlyBeReplaced();
    void theDescriptionStopsAt500Characters();
    void aRefusedReportKeepsTheForm_data();
    void aRefusedReportKeepsTheForm();
    void anAnswerAfterThePageClosedIsDropped();
    void controlsAreNamed();

private:
    ReportPageState *open(const QVariant &arguments);
    QQuickItem *page() const { return m_f->rootNavigator()->pageAt(m_f->rootNavigator()->depth() - 1); }
    QQuickItem *pageItem(const QString &name) const { return itemNamed(page(), name); }
    QQuickItem *submitButton() const { return itemNamed(pageItem(u"reportSubmitBar"_s), u"bottomActionButton"_s); }
    QQuickItem *descriptionArea() const;
    void click(QQuickItem *target);
    void chooseReason(const QString &key) { click(pageItem(u"reasonChip_"_s + key)); }
    // Sets the field's property instead of typing, so the field needs no focus and blanks and line
    // breaks arrive exactly as given.
    void setDescription(const QString &text) { pageItem(u"reportDescription"_s)->setProperty("text", text); }

    // Owned here; ReportPageState is given the bare pointer, which has to be cleared before this
    // object is freed.
    std::unique_ptr<ReportApi> m_reports;
    // Found inside the open page and not owned here. It must not be used once the page has closed.
    ReportPageState *m_state = nullptr;
    int m_baseDepth = 0;
};

void TestReportPage::init()
{
    // Has to come first, as the lines below reach into m_f. If the session does not start, init()
    // returns here and the test function is not run.
    QVERIFY(startChatSession());
    m_reports = std::make_unique<ReportApi>(m_f->session.session.api);
    ReportPageState::setReportApi(m_reports.get());
    // Depth without the form: m_baseDepth + 1 means it is open, m_baseDepth that it has closed.
    m_baseDepth = m_f->rootNavigator()->depth();
}

void TestReportPage::cleanup()
{
    // The order counts. The pointer into the page is dropped before the session stops, and the
    // static pointer is cleared before the ReportApi behind it is freed, so ReportPageState is
    // never left holding the address of a freed object.
    m_state = nullptr;
    stopChatSession();
    ReportPageState::setReportApi(nullptr);
    m_reports.reset();
}

ReportPageState *TestReportPage::open(const QVariant &arguments)
{
    CustomNavigator::of().pushNamed(AppRoutes::report(), arguments);
    NavigatorState *root = m_f->rootNavigator();
    // Waits for the push and for the end of the stack view's transition, so that later clicks hit
    // items at rest. A timeout gives null, as does a page without a state object, and the QVERIFY
    // around open() then fails the test.
    if (!QTest::qWaitFor(
            [&] { return root->depth() == m_baseDepth + 1 && !root->stackView()->property("busy").toBool(); }))
        return nullptr;
    m_state = page()->findChild<ReportPageState *>(u"reportState"_s);
    return m_state;
}

QQuickItem *TestReportPage::descriptionArea() const
{
    // A missing editor leads to an empty list and so to null, which the caller checks.
    QQuickItem *editor = itemNamed(pageItem(u"reportDescription"_s), u"fieldEditor"_s);
    const auto areas = editor ? editor->findChildren<QQuickItem *>() : QList<QQuickItem *>();
    for (QQuickItem *item : areas)
        if (item->inherits("QQuickTextEdit")) return item;
    return nullptr;
}

void TestReportPage::click(QQuickItem *target)
{
    QVERIFY(target && target->isVisible());
    // The centre is turned into window coordinates, as the click is sent to the window and not to
    // the item.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {}, centre.toPoint());
}

void TestReportPage::targetLine_data()
{
    QTest::addColumn<QVariant>("arguments");
    QTest::addColumn<QString>("line");

    // An invalid name leaves the key out of the map, which is not the same as an empty name: {}
    // gives a map without targetName, while an empty string gives one whose targetName is empty.
    const auto map = [](const QString &type, const QVariant &name) {
        QVariantMap arguments{{u"targetType"_s, type}, {u"targetId"_s, u"x1"_s}};
        if (name.isValid()) arguments.insert(u"targetName"_s, name);
        return QVariant(arguments);
    };
    QTest::newRow("a user by name") << map(u"user"_s, u"韩梅梅"_s) << u"您正在举报韩梅梅"_s;
    QTest::newRow("a user without a name") << map(u"user"_s, {}) << u"您正在举报该用户"_s;
    // An empty name counts as given, so nothing follows the verb; the words for "this user" appear
    // when the key is missing.
    QTest::newRow("a user with an empty name: the line alone") << map(u"user"_s, QString(u""_s)) << u"您正在举报"_s;
    QTest::newRow("a message, whatever its sender") << map(u"message"_s, u"韩梅梅"_s) << u"您正在举报该消息"_s;
    QTest::newRow("a conversation") << map(u"conversation"_s, u"项目组"_s) << u"您正在举报该群聊/会话"_s;
    QTest::newRow("not a map: a user without a name") << QVariant(u"u-1"_s) << u"您正在举报该用户"_s;
}

void TestReportPage::targetLine()
{
    QFETCH(QVariant, arguments);
    QFETCH(QString, line);
    QVERIFY(open(arguments));
    QCOMPARE(pageItem(u"reportTarget"_s)->property("text").toString(), line);
}

void TestReportPage::reportBodies_data()
{
    QTest::addColumn<QVariantMap>("arguments");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("description");
    // The body as the client sealed it: key order and absent keys show.
    QTest::addColumn<QByteArray>("body");

    // The fullest set of arguments, copied and cut down for later rows. targetName serves the
    // target line alone and appears in none of the expected bodies.
    const QVariantMap message{{u"targetType"_s, u"message"_s},
                              {u"targetId"_s, u"m-9"_s},
                              {u"conversationId"_s, u"g-team"_s},
                              {u"targetName"_s, u"韩梅梅"_s},
                              {u"messageContent"_s, reportedContent().toVariantMap()}};
    // Blanks and the line break around the description go, those inside would stay. Keys come as
    // targetType, targetId, reason, conversationId, description, messageContent.
    QTest::newRow("a message carries its conversation and content; the description trimmed")
        << message << u"spam"_s << u"  群里发广告 \n"_s
        << QByteArray(R"({"targetType":"message","targetId":"m-9","reason":"spam","conversationId":"g-team",)"
                      R"("description":"群里发广告","messageContent":{"text":"加微信领红包","type":"text"}})");
    // Trimmed, the blanks leave an empty text, and an empty description is left out as a key
    // instead of being sent as "".
    QTest::newRow("a user: blanks are no description")
        << QVariantMap{{u"targetType"_s, u"user"_s}, {u"targetId"_s, u"u-han"_s}, {u"targetName"_s, u"韩梅梅"_s}}
        << u"abuse"_s << u" \n\t "_s << QByteArray(R"({"targetType":"user","targetId":"u-han","reason":"abuse"})");
    QTest::newRow("a conversation with a description")
        << QVariantMap{{u"targetType"_s, u"conversation"_s}, {u"targetId"_s, u"g-team"_s}} << u"other"_s << u"诈骗群"_s
        << QByteArray(R"({"targetType":"conversation","targetId":"g-team","reason":"other","description":"诈骗群"})");
    // With the id emptied, the content removed and no description, three keys remain in the body.
    QVariantMap emptyConversation = message;
    emptyConversation.insert(u"conversationId"_s, QString());
    emptyConversation.remove(u"messageContent"_s);
    QTest::newRow("an empty conversation id is left out")
        << emptyConversation << u"fraud"_s << QString()
        << QByteArray(R"({"targetType":"message","targetId":"m-9","reason":"fraud"})");
    // Here messageContent is a plain string. The report is still sent, but without that key.
    QVariantMap textContent = message;
    textContent.insert(u"messageContent"_s, u"加微信领红包"_s);
    textContent.remove(u"conversationId"_s);
    QTest::newRow("a content that is no map is sent as none")
        << textContent << u"porn"_s << QString()
        << QByteArray(R"({"targetType":"message","targetId":"m-9","reason":"porn"})");
}

void TestReportPage::reportBodies()
{
    QFETCH(QVariantMap, arguments);
    QFETCH(QString, reason);
    QFETCH(QString, description);
    QFETCH(QByteArray, body);

    QVERIFY(open(arguments));
    chooseReason(reason);
    setDescription(description);
    click(submitButton());

    // Waiting for exactly one request also makes the constFirst() below valid, as it needs a list
    // that is not empty.
    QTRY_COMPARE(m_f->chatRoutes.requestTexts(QString::fromLatin1(kReportPath)).size(), 1);
    QCOMPARE(m_f->chatRoutes.requestTexts(QString::fromLatin1(kReportPath)).constFirst(), body);
    // Filed: the success snack bar, and the page closes.
    QTRY_COMPARE(m_f->rootNavigator()->depth(), m_baseDepth);
    QCOMPARE(m_snacks->messages(), QStringList{u"举报已提交，我们会尽快核实处理"_s});
    QCOMPARE(m_snacks->shown().constFirst().color, QColor::fromRgba(AppTheme::kSuccess));
    // The fake server took the report into its own records, once.
    QCOMPARE(m_f->chatRoutes.model().reports().size(), 1);
}

void TestReportPage::withoutAReasonNothingIsSent()
{
    QVERIFY(open(QVariantMap{{u"targetType"_s, u"user"_s}, {u"targetId"_s, u"u-han"_s}}));
    setDescription(u"骚扰"_s);
    // The button can be clicked without a reason; the form answers with a warning instead of
    // sending.
    click(submitButton());
    QTRY_COMPARE(m_snacks->messages(), QStringList{u"请选择举报原因"_s});
    QCOMPARE(m_snacks->shown().constFirst().color, QColor::fromRgba(AppTheme::kWarning));
    QVERIFY(!m_state->submitting());
    // A round trip later the server has still seen nothing, and the page stands.
    runTask(m_f->chat->loadConversations());
    QVERIFY(m_f->chatRoutes.requestTexts(QString::fromLatin1(kReportPath)).isEmpty());
    QCOMPARE(m_f->rootNavigator()->depth(), m_baseDepth + 1);
}

void TestReportPage::aChosenReasonCanOnlyBeReplaced()
{
    QVERIFY(open(QVariantMap{{u"targetType"_s, u"user"_s}, {u"targetId"_s, u"u-han"_s}}));
    const QStringList keys{u"spam"_s, u"abuse"_s, u"illegal"_s, u"fraud"_s, u"porn"_s, u"other"_s};
    // A chip counts as chosen when its checked property and its visible tick agree. One that has
    // just one of the two is left out, and the comparison fails.
    const auto shownChosen = [&] {
        QStringList chosen;
        for (const QString &key : keys) {
            QQuickItem *chip = pageItem(u"reasonChip_"_s + key);
            if (chip->property("checked").toBool() && itemNamed(chip, u"reasonCheck"_s)->isVisible())
                chosen.append(key);
        }
        return chosen;
    };
    QCOMPARE(shownChosen(), QStringList());

    chooseReason(u"spam"_s);
    QCOMPARE(m_state->reason(), u"spam"_s);
    QCOMPARE(shownChosen(), QStringList{u"spam"_s});
    // A second tap on the chosen chip keeps it.
    chooseReason(u"spam"_s);
    QCOMPARE(m_state->reason(), u"spam"_s);
    QCOMPARE(shownChosen(), QStringList{u"spam"_s});
    // Choosing fraud must also clear spam, as the list may hold a single key.
    chooseReason(u"fraud"_s);
    QCOMPARE(m_state->reason(), u"fraud"_s);
    QCOMPARE(shownChosen(), QStringList{u"fraud"_s});
}

void TestReportPage::theDescriptionStopsAt500Characters()
{
    QVERIFY(open(QVariantMap{{u"targetType"_s, u"user"_s}, {u"targetId"_s, u"u-han"_s}}));
    QQuickItem *area = descriptionArea();
    QVERIFY(area);
    // Starts one character below the limit: "a" makes it 500, and "b" finds no room and is
    // dropped, so the text ends in "a".
    area->setProperty("text", QString(499, u'好'));
    area->forceActiveFocus();
    // Typed characters go in at the cursor. At the start of the text, the "a" would land in front
    // and the comparison below would fail.
    area->setProperty("cursorPosition", 499);
    QTest::keyClick(m_f->scene.window(), Qt::Key_A);
    QTest::keyClick(m_f->scene.window(), Qt::Key_B);
    QCOMPARE(m_state->description().size(), 500);
    QCOMPARE(m_state->description(), QString(499, u'好') + u"a"_s);
    QCOMPARE(itemNamed(pageItem(u"reportDescription"_s), u"fieldCounter"_s)->property("text").toString(), u"500/500"_s);

    // For looking at: a reason chosen, the description full.
    chooseReason(u"abuse"_s);
    settle();
    const QString shots = QDir::temp().filePath(u"brevant-chat-screens"_s);
    QDir().mkpath(shots);
    // The picture stays in the temporary directory after the run and the next run writes over it.
    // If it cannot be saved, the test fails.
    QVERIFY(m_f->scene.window()->grabWindow().save(QDir(shots).filePath(u"report41.png"_s)));
}

void TestReportPage::aRefusedReportKeepsTheForm_data()
{
    QTest::addColumn<int>("code");
    // An empty optional means that the server sends no message at all.
    QTest::addColumn<std::optional<QString>>("serverMessage");
    QTest::addColumn<QString>("shown");

    QTest::newRow("the server's message")
        << 500 << std::optional<QString>(u"举报过于频繁"_s) << u"举报提交失败: 举报过于频繁"_s;
    // The fixed text goes behind the same prefix as a server message would, so the words for a
    // failed submission appear twice.
    QTest::newRow("no message: the fixed text")
        << 500 << std::optional<QString>() << u"举报提交失败: 举报提交失败，请稍后重试"_s;
}

void TestReportPage::aRefusedReportKeepsTheForm()
{
    QFETCH(int, code);
    QFETCH(std::optional<QString>, serverMessage);
    QFETCH(QString, shown);

    const QString path = QString::fromLatin1(kReportPath);
    // The failure stays in force until clearScript() below, so the first submission is refused and
    // the second goes through.
    m_f->chatRoutes.failWith(path, code, serverMessage);
    QVERIFY(open(QVariantMap{{u"targetType"_s, u"user"_s}, {u"targetId"_s, u"u-han"_s}}));
    chooseReason(u"illegal"_s);
    setDescription(u"卖假货"_s);
    click(submitButton());
    QTRY_COMPARE(m_snacks->messages(), QStringList{shown});
    QCOMPARE(m_snacks->shown().constFirst().color, QColor::fromRgba(AppTheme::kError));

    // The page stays filled, ready for another try.
    QTRY_VERIFY(!m_state->submitting());
    QCOMPARE(m_f->rootNavigator()->depth(), m_baseDepth + 1);
    QCOMPARE(m_state->reason(), u"illegal"_s);
    QCOMPARE(pageItem(u"reportDescription"_s)->property("text").toString(), u"卖假货"_s);
    QVERIFY(submitButton()->isEnabled());
    // Nothing is entered again before the second click: the second body can have its description
    // from the kept form alone.
    m_f->chatRoutes.clearScript(path);
    click(submitButton());
    QTRY_COMPARE(m_f->rootNavigator()->depth(), m_baseDepth);
    // The refused request counts as well, hence two.
    QCOMPARE(m_f->chatRoutes.requestBodies(path).size(), 2);
    QCOMPARE(m_f->chatRoutes.requestBodies(path).constLast().value("description"_L1).toString(), u"卖假货"_s);
}

void TestReportPage::anAnswerAfterThePageClosedIsDropped()
{
    const QString path = QString::fromLatin1(kReportPath);
    // Long enough for the page to be closed first on a busy machine.
    m_f->chatRoutes.setDelay(path, std::chrono::milliseconds(1000));
    // Has to exist before the report is sent, as a spy records just the signals emitted after it
    // was made.
    QSignalSpy replies(&m_f->session.session.server, &FakeBrevantServer::replied);
    QVERIFY(open(QVariantMap{{u"targetType"_s, u"user"_s}, {u"targetId"_s, u"u-han"_s}}));
    chooseReason(u"spam"_s);
    click(submitButton());
    // While it is on its way the button spins and takes no second report.
    QTRY_VERIFY(m_state->submitting());
    QVERIFY(!submitButton()->isEnabled());
    QVERIFY(submitButton()->property("busy").toBool());
    // Calls the state directly, past the disabled button. The single request counted at the end
    // shows that this call sent nothing.
    m_state->submit();

    // Turns null when the state object is destroyed, whereas m_state would keep its old address.
    QPointer<ReportPageState> state(m_state);
    CustomNavigator::of().pop();
    // The state must be gone before the answer arrives, or the test would not be about a closed
    // page.
    QTRY_VERIFY(!state);
    // Closing the page does not take the report back: the server still files it.
    QTRY_COMPARE(m_f->chatRoutes.model().reports().size(), 1);
    // The server answers other requests too, so the replies are searched for one whose path ends
    // with the report path. The signal's first argument holds the request.
    const auto reportAnswered = [&replies, path] {
        return std::any_of(replies.cbegin(), replies.cend(), [&path](const QList<QVariant> &reply) {
            return reply.constFirst().value<FakeRequest>().path.endsWith(path);
        });
    };
    QTRY_VERIFY(reportAnswered());
    // The answer came to a closed page (a round trip after it, so the client has read it):
    // no snack bar, and nothing else closes.
    runTask(m_f->chat->loadConversations());
    QVERIFY2(m_snacks->messages().isEmpty(), qPrintable(m_snacks->messages().join(u"|"_s)));
    QCOMPARE(m_f->rootNavigator()->depth(), m_baseDepth);
    QCOMPARE(m_f->chatRoutes.requestBodies(path).size(), 1);
}

void TestReportPage::controlsAreNamed()
{
    // As with a screen reader running from the start.
    QAccessible::setActive(true);
    QVERIFY(open(QVariantMap{{u"targetType"_s, u"user"_s}, {u"targetId"_s, u"u-han"_s}}));
    const QStringList entries = accessibleEntries(m_f->scene.window());
    // Builds the role's number, a colon and the name, the form in which accessibleEntries() lists
    // controls: the first reason below becomes "44:人身攻击/辱骂", as CheckBox is 0x2C.
    const auto entry = [](QAccessible::Role role, const QString &name) { return u"%1:%2"_s.arg(int(role)).arg(name); };
    for (const QString &expected :
         {entry(QAccessible::CheckBox, u"人身攻击/辱骂"_s), entry(QAccessible::EditableText, u"补充说明"_s),
          entry(QAccessible::Button, u"提交举报"_s), entry(QAccessible::StaticText, u"您正在举报该用户"_s)})
        QVERIFY2(entries.contains(expected), qPrintable(expected + u" not in "_s + entries.join(u", "_s)));
}

BREVANT_TEST_MAIN(TestReportPage)
#include "tst_report_page.moc"
