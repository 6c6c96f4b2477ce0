/*
 * Tests how push payload text becomes values, how a notification tap turns those values into the
 * ids handed to a callback, and how the communication facade installs and removes that callback.
 * The tests act on one shared JPushService::instance(), so what one leaves there would be seen by
 * the next; cleanup() disposes it in between. Callbacks set by the tests write into m_opened, and
 * a tap is judged by comparing that list with the expected pairs.
 */
#include "core/services/communication_service.h"
#include "core/services/jpush_payload.h"
#include "core/services/jpush_service.h"
#include "log_capture.h"
#include "run_task.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
using Ids = QPair<QVariant, QVariant>;

// A null QVariant stands for none.
QVariant idOrNull(const std::optional<QString> &id)
{
    // An id that is present but empty still gives a valid QVariant, so it stays distinct from a
    // missing one when the pairs are compared.
    return id ? QVariant(*id) : QVariant();
}
} // namespace

// The push service of a platform without one: payload parsing, the tap
// handling a platform layer would drive, and the points where the
// communication facade reaches it.
class TestJPushService : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void parsePayload_data();
    void parsePayload();
    void notificationTap_data();
    void notificationTap();
    void pushOperationsCompleteBeforeInitialize();
    void disposeForgetsTheCallback();
    void facadeSetsUpAndTearsDownPush();

private:
    QList<Ids> m_opened;
};

void TestJPushService::cleanup()
{
    // Qt Test calls cleanup() after each data row as well. The callback set in a test captures
    // this and would otherwise stay in the singleton for the next test.
    JPushService::instance().dispose();
    m_opened.clear();
}

void TestJPushService::parsePayload_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantMap>("expected");

    const QVariantMap ids{{u"conversationId"_s, u"c1"_s}, {u"messageId"_s, u"m1"_s}};
    QTest::newRow("flat JSON") << uR"({"conversationId": "c1", "messageId": "m1"})"_s << ids;
    QTest::newRow("printed map, single quotes") << u"{'conversationId': 'c1', 'messageId': 'm1'}"_s << ids;
    QTest::newRow("printed map, bare") << u"{conversationId: c1, messageId: m1}"_s << ids;
    QTest::newRow("true and false are bools")
        << u"{isCall: true, muted: false}"_s << QVariantMap{{u"isCall"_s, true}, {u"muted"_s, false}};
    // The key stays in the map with an invalid QVariant as its value, which is not the same as the
    // key being left out.
    QTest::newRow("null is none") << u"{messageId: null}"_s << QVariantMap{{u"messageId"_s, QVariant()}};
    QTest::newRow("numbers stay texts") << u"{count: 12}"_s << QVariantMap{{u"count"_s, u"12"_s}};
    // The entry at: 10:30 splits at its colons into at, 10 and 30, so it is dropped, while
    // messageId after it is still read.
    QTest::newRow("a time value has three parts: skipped")
        << u"{at: 10:30, messageId: m1}"_s << QVariantMap{{u"messageId"_s, u"m1"_s}};
    QTest::newRow("the last of repeated keys wins") << u"{a: 1, a: 2}"_s << QVariantMap{{u"a"_s, u"2"_s}};
    QTest::newRow("blanks inside a value are lost") << u"{name: a b}"_s << QVariantMap{{u"name"_s, u"ab"_s}};
    QTest::newRow("no separator") << u"hello"_s << QVariantMap{};
    QTest::newRow("empty") << QString() << QVariantMap{};
}

void TestJPushService::parsePayload()
{
    QFETCH(QString, text);
    QFETCH(QVariantMap, expected);

    LogCapture log;
    const QVariantMap values = JPushPayload::parse(text);
    // Keys are compared first because value() gives an invalid QVariant for an absent key; without
    // this check a dropped messageId would pass in the null row.
    QCOMPARE(values.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QCOMPARE(values.value(it.key()).typeId(), it.value().typeId());
        QCOMPARE(values.value(it.key()), it.value());
    }
    // Text that yields no values, such as hello, ends in an empty map with no captured log line.
    QVERIFY(log.lines().isEmpty());
}

void TestJPushService::notificationTap_data()
{
    QTest::addColumn<QVariant>("payload");
    QTest::addColumn<QList<Ids>>("opened");
    QTest::addColumn<bool>("parseError");

    QTest::newRow("both ids") << QVariant(u"{conversationId: c1, messageId: m1}"_s) << QList<Ids>{{u"c1"_s, u"m1"_s}}
                              << false;
    QTest::newRow("a call notification") << QVariant(u"{conversationId: c1, isCall: true}"_s)
                                         << QList<Ids>{{u"c1"_s, QVariant()}} << false;
    QTest::newRow("null message id") << QVariant(u"{conversationId: c1, messageId: null}"_s)
                                     << QList<Ids>{{u"c1"_s, QVariant()}} << false;
    QTest::newRow("no payload") << QVariant() << QList<Ids>{} << false;
    QTest::newRow("empty payload") << QVariant(u""_s) << QList<Ids>{} << false;
    // The parser turns true into a bool, and a bool is not accepted as an id: the callback stays
    // uncalled and the parse error is logged, although messageId is a good text.
    QTest::newRow("conversation id parsed as a bool")
        << QVariant(u"{conversationId: true, messageId: m1}"_s) << QList<Ids>{} << true;
    // Here yes remains a text, and the wrong type for isCall drops the whole tap even though c1
    // could be read.
    QTest::newRow("isCall given as text") << QVariant(u"{conversationId: c1, isCall: yes}"_s) << QList<Ids>{} << true;
}

void TestJPushService::notificationTap()
{
    QFETCH(QVariant, payload);
    QFETCH(QList<Ids>, opened);
    QFETCH(bool, parseError);

    JPushService &push = JPushService::instance();
    push.setNotificationOpenedCallback(
        [this](const std::optional<QString> &conversationId, const std::optional<QString> &messageId) {
            m_opened.append({idOrNull(conversationId), idOrNull(messageId)});
        });
    LogCapture log;
    // The invalid QVariant of the "no payload" row becomes nullopt; the "empty payload" row
    // arrives as a present but empty string.
    push.onNotificationResponse(payload.isNull() ? std::nullopt : std::optional(payload.toString()));
    QCOMPARE(m_opened, opened);
    QCOMPARE(log.contains(u"解析通知payload失败: "_s), parseError);

    // A tap delivered in the background reaches the same handling.
    m_opened.clear();
    // The free function is given no service, so a list filled again shows that it reaches the
    // callback set on the singleton above.
    onBackgroundNotificationResponse(payload.isNull() ? std::nullopt : std::optional(payload.toString()));
    QCOMPARE(m_opened, opened);
}

void TestJPushService::pushOperationsCompleteBeforeInitialize()
{
    JPushService &push = JPushService::instance();
    LogCapture log;
    runTask(push.setAlias(u"u1"_s));
    runTask(push.deleteAlias());
    runTask(push.clearAllNotifications());
    runTask(push.setBadge());
    push.resetUnreadCount();
    for (const auto state : {AppLifecycleState::resumed, AppLifecycleState::inactive, AppLifecycleState::hidden,
                             AppLifecycleState::paused, AppLifecycleState::detached})
        push.didChangeAppLifecycleState(state);
    runTask(push.initialize());
    // Info lines only: nothing here is a warning.
    QVERIFY2(log.lines().isEmpty(), qPrintable(log.joined()));
}

void TestJPushService::disposeForgetsTheCallback()
{
    JPushService &push = JPushService::instance();
    push.setNotificationOpenedCallback([this](const auto &, const auto &) { m_opened.append(Ids()); });
    push.dispose();
    QVERIFY(!push.hasNotificationOpenedCallback());
    QVERIFY(!push.isInitialized());
    // Conversation c1 would be reported if the callback were still set, so this checks the
    // behaviour behind the accessor.
    push.onNotificationResponse(u"{conversationId: c1}"_s);
    QVERIFY(m_opened.isEmpty());
}

void TestJPushService::facadeSetsUpAndTearsDownPush()
{
    JPushService &push = JPushService::instance();
    CommunicationService facade;

    runTask(facade.initialize(u"token-1"_s, u"avatar/1.png"_s, u"u1"_s, u"Alice"_s));
    QVERIFY(facade.isInitialized());
    QVERIFY(push.hasNotificationOpenedCallback());
    QCOMPARE(facade.userId(), u"u1"_s);
    QCOMPARE(facade.userName(), u"Alice"_s);
    QCOMPARE(facade.avatar(), u"avatar/1.png"_s);
    // The facade's callback only notes the tap.
    push.onNotificationResponse(u"{conversationId: c1, messageId: m1}"_s);

    // Once per sign-in: a second call changes nothing.
    runTask(facade.initialize(u"token-2"_s, u"avatar/2.png"_s, u"u2"_s, u"Bob"_s));
    QCOMPARE(facade.userId(), u"u1"_s);

    // Sign-out forgets the user and lets the next sign-in set the facade up again.
    runTask(facade.disconnect());
    QVERIFY(!facade.isInitialized());
    QVERIFY(facade.avatar().isEmpty());
    runTask(facade.initialize(u"token-2"_s, u"avatar/2.png"_s, u"u2"_s, u"Bob"_s));
    QCOMPARE(facade.userId(), u"u2"_s);

    // Checked before cleanup() disposes the push service itself, so the callback must have been
    // removed through the facade.
    facade.dispose();
    QVERIFY(!push.hasNotificationOpenedCallback());
}

BREVANT_TEST_MAIN(TestJPushService)

#include "tst_jpush_service.moc"
