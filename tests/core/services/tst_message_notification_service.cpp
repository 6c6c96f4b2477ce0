/*
 * Checks when a message or a call invitation makes a sound and a toast, how the service remembers
 * what it has shown, and when it forgets. Both fakes append to the same m_events, so a test sees
 * the order of the alerts as well as their number. init() gives each test or row a new service
 * with an empty record; the two tests of the five-minute clean-up replace it once more, after
 * fixing the clock. Messages go in through notify(), calls through notifyCallInvite(), and both
 * share one record of shown ids. The last two tests make the notifier fail and read the log.
 */
#include "core/services/message_notification_service.h"
#include "fake_desktop_notifier.h"
#include "log_capture.h"
#include "recording_message_sound.h"
#include "run_task.h"
#include "scoped_clock.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// A fixed instant makes ids taken from the clock predictable and lets the clean-up tests step time
// to the millisecond.
const QDateTime kNotificationInstant = QDateTime::fromMSecsSinceEpoch(1'765'432'100'000, Qt::UTC);
constexpr qint64 kFiveMinutesMs = 5 * 60 * 1000;

// The ids are set in both cases; without title and body those two fields keep their defaults.
MessageNotification chatMessage(const QString &messageId, bool withTitleAndBody = true)
{
    MessageNotification message;
    if (withTitleAndBody) {
        message.title = u"Brevant"_s;
        message.body = u"李雷: 晚上好"_s;
    }
    message.conversationId = u"sc_u1_u2"_s;
    message.messageId = messageId;
    return message;
}
} // namespace

// Which alerts a new message or a call invitation raises under the user's
// switches, the record of shown toasts and its clean-up, and what a toast
// carries. The desktop and the sound are fakes that log what they are asked.
class TestMessageNotificationService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newMessageAlerts_data();
    void newMessageAlerts();
    void callInviteAlerts_data();
    void callInviteAlerts();
    void toastCarriesPayloadAndId_data();
    void toastCarriesPayloadAndId();
    void emptyIdIsNeverRecorded();
    void shownIdsAreDroppedAfterFiveMinutes_data();
    void shownIdsAreDroppedAfterFiveMinutes();
    void cleanupTimeMovesEvenWhenNothingIsDropped();
    void failedSetUpIsLoggedAndRetriedAtTheNextToast();
    void refusedToastIsLoggedOnly();

private:
    void notify(bool showNotification, const MessageNotification &message);

    // Handed to both fakes, so it must outlive them; init() clears it, so rows do not see each
    // other's events.
    QStringList m_events;
    std::unique_ptr<FakeDesktopNotifier> m_notifier;
    std::unique_ptr<RecordingMessageSound> m_sound;
    std::unique_ptr<MessageNotificationService> m_service;
};

void TestMessageNotificationService::init()
{
    m_events.clear();
    m_notifier = std::make_unique<FakeDesktopNotifier>();
    m_notifier->events = &m_events;
    m_sound = std::make_unique<RecordingMessageSound>(m_events);
    // The service gets plain pointers and does not own the fakes, which is why cleanup() resets it
    // before them.
    m_service = std::make_unique<MessageNotificationService>(
        MessageNotificationServices{.notifier = m_notifier.get(), .sound = m_sound.get()});
}

void TestMessageNotificationService::cleanup()
{
    m_service.reset();
    m_sound.reset();
    m_notifier.reset();
}

void TestMessageNotificationService::notify(bool showNotification, const MessageNotification &message)
{
    // The first argument is kept at true throughout, so the tests vary the request for a toast and
    // the message.
    runTask(m_service->notifyNewMessage(true, showNotification, message));
}

void TestMessageNotificationService::newMessageAlerts_data()
{
    QTest::addColumn<bool>("notificationsEnabled");
    QTest::addColumn<bool>("soundEnabled");
    QTest::addColumn<bool>("vibrationEnabled");
    QTest::addColumn<bool>("toastAsked");
    QTest::addColumn<bool>("shownBefore");
    QTest::addColumn<bool>("withTitleAndBody");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("shownAfter");

    const QStringList soundThenToast{u"sound"_s, u"toast"_s};
    const QStringList soundOnly{u"sound"_s};
    const QStringList toastOnly{u"toast"_s};
    // The sound starts first, the toast follows while it plays.
    QTest::newRow("toast asked: sound and toast, id recorded")
        << true << true << true << true << false << true << soundThenToast << true;
    // The record of shown ids silences the sound as well, so a repeated request for the same
    // message is fully quiet.
    QTest::newRow("toast shown before: nothing at all, not even the sound")
        << true << true << true << true << true << true << QStringList{} << true;
    QTest::newRow("no toast: the sound alone, id not recorded")
        << true << true << true << false << false << true << soundOnly << false;
    // With no toast asked, the record does not hold the sound back. The id is recorded afterwards
    // just because the test marked it before.
    QTest::newRow("no toast, id shown before: the sound still plays")
        << true << true << true << false << true << true << soundOnly << true;
    QTest::newRow("no toast, vibration off: the sound alone")
        << true << true << false << false << false << true << soundOnly << false;
    QTest::newRow("notifications off: nothing")
        << false << true << true << true << false << true << QStringList{} << false;
    QTest::newRow("notifications off, no toast: nothing")
        << false << true << true << false << false << true << QStringList{} << false;
    QTest::newRow("sound off: the toast alone") << true << false << true << true << false << true << toastOnly << true;
    QTest::newRow("sound off, no toast: nothing")
        << true << false << true << false << false << true << QStringList{} << false;
    // With no text there is nothing to show, so the id stays free and a later request with text
    // can still raise its toast.
    QTest::newRow("toast asked without title and body: the sound, id not recorded")
        << true << true << true << true << false << false << soundOnly << false;
}

void TestMessageNotificationService::newMessageAlerts()
{
    QFETCH(bool, notificationsEnabled);
    QFETCH(bool, soundEnabled);
    QFETCH(bool, vibrationEnabled);
    QFETCH(bool, toastAsked);
    QFETCH(bool, shownBefore);
    QFETCH(bool, withTitleAndBody);
    QFETCH(QStringList, events);
    QFETCH(bool, shownAfter);
    // The braces fill the settings by position: notifications, sound, vibration. Swapping two of
    // them would still compile.
    m_service->updateSettings({notificationsEnabled, soundEnabled, vibrationEnabled});
    if (shownBefore) m_service->markMessageNotificationShown(u"m-1"_s);

    notify(toastAsked, chatMessage(u"m-1"_s, withTitleAndBody));

    QCOMPARE(m_events, events);
    QCOMPARE(m_service->isMessageNotificationShown(u"m-1"_s), shownAfter);
}

void TestMessageNotificationService::callInviteAlerts_data()
{
    QTest::addColumn<bool>("notificationsEnabled");
    QTest::addColumn<bool>("soundEnabled");
    QTest::addColumn<bool>("shownBefore");
    QTest::addColumn<QString>("callType");
    QTest::addColumn<QString>("callerName");
    QTest::addColumn<bool>("isConference");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("body");

    // A call shows its toast first and sounds second, the other way round from a message.
    const QStringList toastThenSound{u"toast"_s, u"sound"_s};
    QTest::newRow("video call: toast, then the sound")
        << true << true << false << u"video"_s << u"张三"_s << false << toastThenSound << u"张三: 邀请您进行视频通话"_s;
    // The sound switch has no hold on calls: with it off, both events are still expected.
    // isConference adds 多人 to the body.
    QTest::newRow("rings with the sound switched off") << true << false << false << u"voice"_s << u"张三"_s << true
                                                       << toastThenSound << u"张三: 邀请您进行多人语音通话"_s;
    QTest::newRow("caller without a name") << true << true << false << u"voice"_s << QString() << false
                                           << toastThenSound << u"未知用户: 邀请您进行语音通话"_s;
    QTest::newRow("notifications off: nothing")
        << false << true << false << u"video"_s << u"张三"_s << false << QStringList{} << QString();
    QTest::newRow("invitation shown before: nothing")
        << true << true << true << u"video"_s << u"张三"_s << false << QStringList{} << QString();
}

void TestMessageNotificationService::callInviteAlerts()
{
    QFETCH(bool, notificationsEnabled);
    QFETCH(bool, soundEnabled);
    QFETCH(bool, shownBefore);
    QFETCH(QString, callType);
    QFETCH(QString, callerName);
    QFETCH(bool, isConference);
    QFETCH(QStringList, events);
    QFETCH(QString, body);
    m_service->updateSettings({.notificationsEnabled = notificationsEnabled, .soundEnabled = soundEnabled});
    if (shownBefore) m_service->markMessageNotificationShown(u"call-1"_s);

    runTask(m_service->notifyCallInvite(callType, callerName, u"group-7"_s, isConference, u"call-1"_s));

    QCOMPARE(m_events, events);
    // With notifications on, the id ends up recorded, whether by this call or by the mark set
    // before; with them off, neither an event nor a record is made.
    QCOMPARE(m_service->isMessageNotificationShown(u"call-1"_s), notificationsEnabled);
    if (body.isEmpty()) return;
    QCOMPARE(m_notifier->toasts.size(), 1);
    const DesktopToast &toast = m_notifier->toasts.constFirst();
    QCOMPARE(toast.title, u"Brevant"_s);
    QCOMPARE(toast.body, body);
    QCOMPARE(toast.payload, uR"({"conversationId":"group-7","messageId":"call-1"})"_s);
}

void TestMessageNotificationService::toastCarriesPayloadAndId_data()
{
    QTest::addColumn<QString>("conversationId");
    QTest::addColumn<QString>("messageId");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<qint64>("toastId");

    // Ids from a message id are 32-bit FNV-1a of its UTF-8 bytes modulo
    // 2147483647, the same in every run; without one, the clock's epoch
    // milliseconds modulo 2147483647.
    QTest::newRow("message id") << u"sc_u1_u2"_s << u"m-1"_s << uR"({"conversationId":"sc_u1_u2","messageId":"m-1"})"_s
                                << qint64{657'995'226};
    // Characters outside ASCII take several bytes in UTF-8, here three each for 消 and 息, so this
    // row shows that bytes are hashed and not characters.
    QTest::newRow("CJK message id") << u"g-1"_s << u"消息-7"_s << uR"({"conversationId":"g-1","messageId":"消息-7"})"_s
                                    << qint64{909'346'247};
    // For the fixed instant this is 1765432100000 modulo 2147483647 = 200542166. The payload keeps
    // messageId as an empty string instead of leaving it out.
    QTest::newRow("no message id: time-based id")
        << u"sc_u1_u2"_s << QString() << uR"({"conversationId":"sc_u1_u2","messageId":""})"_s
        << kNotificationInstant.toMSecsSinceEpoch() % 2147483647;
    QTest::newRow("nothing given") << QString() << QString() << uR"({"conversationId":"","messageId":""})"_s
                                   << kNotificationInstant.toMSecsSinceEpoch() % 2147483647;
    // The toast id is that of the first row, since it comes from the message id alone; the quote
    // is escaped in the JSON.
    QTest::newRow("quotes in ids stay inside their strings")
        << u"a\"b"_s << u"m-1"_s << uR"({"conversationId":"a\"b","messageId":"m-1"})"_s << qint64{657'995'226};
}

void TestMessageNotificationService::toastCarriesPayloadAndId()
{
    QFETCH(QString, conversationId);
    QFETCH(QString, messageId);
    QFETCH(QString, payload);
    QFETCH(qint64, toastId);
    const ScopedClock clock(kNotificationInstant);
    MessageNotification message = chatMessage(messageId);
    message.conversationId = conversationId;

    notify(true, message);

    QCOMPARE(m_notifier->toasts.size(), 1);
    const DesktopToast &toast = m_notifier->toasts.constFirst();
    QCOMPARE(toast.title, u"Brevant"_s);
    QCOMPARE(toast.body, *message.body);
    QCOMPARE(toast.payload, payload);
    QCOMPARE(toast.id, toastId);
}

void TestMessageNotificationService::emptyIdIsNeverRecorded()
{
    m_service->markMessageNotificationShown(QString());
    QVERIFY(!m_service->isMessageNotificationShown(QString()));

    // Without an id nothing tells two toasts or two calls apart: each one shows.
    notify(true, chatMessage(QString()));
    notify(true, chatMessage(QString()));
    runTask(m_service->notifyCallInvite(u"voice"_s, u"张三"_s, u"g-1"_s, false, QString()));
    runTask(m_service->notifyCallInvite(u"voice"_s, u"张三"_s, u"g-1"_s, false, QString()));

    // Two messages and two calls, none of them held back by the one before.
    QCOMPARE(m_notifier->toasts.size(), 4);
    QVERIFY(!m_service->isMessageNotificationShown(QString()));
}

void TestMessageNotificationService::shownIdsAreDroppedAfterFiveMinutes_data()
{
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<bool>("dropped");

    // Dropping takes two things: more than 500 ids and 5 minutes since the last look. At 299999 ms
    // the 501 ids stay, at 300000 ms they go.
    QTest::newRow("501st id a millisecond before 5 minutes: kept") << kFiveMinutesMs - 1 << false;
    QTest::newRow("501st id at 5 minutes: all dropped, the new one too") << kFiveMinutesMs << true;
}

void TestMessageNotificationService::shownIdsAreDroppedAfterFiveMinutes()
{
    QFETCH(qint64, elapsedMs);
    QFETCH(bool, dropped);
    // The service counts the 5 minutes from its creation.
    ScopedClock clock(kNotificationInstant);
    // The service from init() started counting before the clock was fixed, so a new one is made
    // under the fixed clock.
    m_service = std::make_unique<MessageNotificationService>(
        MessageNotificationServices{.notifier = m_notifier.get(), .sound = m_sound.get()});
    // Ids m-0 to m-499: exactly 500, which is not yet too many.
    for (int i = 0; i < 500; ++i)
        m_service->markMessageNotificationShown(u"m-%1"_s.arg(i));

    clock.advance(elapsedMs);
    // m-500 is the 501st id. It is recorded before the clean-up runs, so at 5 minutes it is
    // dropped with the rest, though its toast was shown.
    notify(true, chatMessage(u"m-500"_s));

    QCOMPARE(m_notifier->toasts.size(), 1);
    QCOMPARE(m_service->isMessageNotificationShown(u"m-0"_s), !dropped);
    QCOMPARE(m_service->isMessageNotificationShown(u"m-500"_s), !dropped);
}

void TestMessageNotificationService::cleanupTimeMovesEvenWhenNothingIsDropped()
{
    ScopedClock clock(kNotificationInstant);
    m_service = std::make_unique<MessageNotificationService>(
        MessageNotificationServices{.notifier = m_notifier.get(), .sound = m_sound.get()});
    // Ids m-0 to m-498. If the toast without an id below took a place, m-499 would be the 501st at
    // 5 minutes and everything would be dropped there.
    for (int i = 0; i < 499; ++i)
        m_service->markMessageNotificationShown(u"m-%1"_s.arg(i));
    // A toast without a message id takes no place in the count.
    notify(true, chatMessage(QString()));

    // 500 ids are not too many: kept, and the next look is 5 minutes away.
    clock.advance(kFiveMinutesMs);
    m_service->markMessageNotificationShown(u"m-499"_s);
    // Now 9:59.999 after the start, with m-500 as the 501st id. Had the look at 5:00 not moved the
    // time, nearly ten minutes would have passed and the record would be dropped here.
    clock.advance(kFiveMinutesMs - 1);
    m_service->markMessageNotificationShown(u"m-500"_s);
    QVERIFY(m_service->isMessageNotificationShown(u"m-0"_s));
    QVERIFY(m_service->isMessageNotificationShown(u"m-500"_s));

    clock.advance(1);
    // At 10:00.000 a full 5 minutes have passed since the last look and there are 502 ids, so all
    // go, m-501 included.
    m_service->markMessageNotificationShown(u"m-501"_s);
    QVERIFY(!m_service->isMessageNotificationShown(u"m-0"_s));
    QVERIFY(!m_service->isMessageNotificationShown(u"m-501"_s));
}

void TestMessageNotificationService::failedSetUpIsLoggedAndRetriedAtTheNextToast()
{
    m_notifier->failingInitializations = 1;
    LogCapture log;

    notify(true, chatMessage(u"m-1"_s));
    // No toast, one line, and the message still counts as notified.
    QVERIFY(m_notifier->toasts.isEmpty());
    QCOMPARE(log.linesWithoutStamps(),
             QStringList{u"[WARNING] [MessageNotificationService] 桌面通知初始化失败: no notification service"_s});
    QVERIFY(m_service->isMessageNotificationShown(u"m-1"_s));
    // The sound is played even though the toast could not be shown.
    QCOMPARE(m_events, QStringList{u"sound"_s});

    notify(true, chatMessage(u"m-2"_s));
    notify(true, chatMessage(u"m-3"_s));
    // One failed attempt for m-1 and one good one for m-2; m-3 uses what m-2 set up.
    QCOMPARE(m_notifier->initializations, 2);
    QCOMPARE(m_notifier->toasts.size(), 2);
    QCOMPARE(log.lines().size(), 1);
}

void TestMessageNotificationService::refusedToastIsLoggedOnly()
{
    m_notifier->refuseToasts = true;
    LogCapture log;

    notify(true, chatMessage(u"m-1"_s));
    // The refused toast still recorded the id, so this call is silent: one log line and one sound
    // in total.
    notify(true, chatMessage(u"m-1"_s));

    // Not tried again: the second request is for a message already notified.
    QCOMPARE(log.linesWithoutStamps(),
             QStringList{u"[WARNING] [MessageNotificationService] 显示桌面通知失败: toast refused"_s});
    QCOMPARE(m_events, QStringList{u"sound"_s});
}

BREVANT_TEST_GUILESS_MAIN(TestMessageNotificationService)
#include "tst_message_notification_service.moc"
