#include "call_fixture.h"
#include "call_layer_scene.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "snack_bar_recorder.h"
#include "test_registry.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;


// The incoming-call card on the callee's side, as the call layer shows it
// for a ringing call and a screen reader finds it.
class TestIncomingCallDialog : public QObject
{
    Q_OBJECT

private slots:
    void theCardTellsWhoCallsAndHow_data();
    void theCardTellsWhoCallsAndHow();
    void acceptActsOnceAndRejectStillActsAfterAFailure();
    void theAvatarPulses();

private:
    // The scene with the call layer over `calls`, ringing with `call`; the card.
    static QQuickItem *ring(QmlScene &scene, TestCallState &calls, const CallStateProvider::PendingCall &call);
    static void clickCentreOf(QQuickItem *item);
};

QQuickItem *TestIncomingCallDialog::ring(QmlScene &scene, TestCallState &calls,
                                         const CallStateProvider::PendingCall &call)
{
    if (!scene.load(kCallLayerScene)) qFatal("%s", qPrintable(scene.errorString()));
    QQuickWindow *window = scene.window();
    window->property("overlay").value<QObject *>()->setProperty("callState", QVariant::fromValue<QObject *>(&calls));
    if (!calls.createSessionFromPendingCall(call)) return nullptr;
    QQuickItem *card = nullptr;
    if (!QTest::qWaitFor([&] { return (card = itemNamed(window->contentItem(), u"incomingCallCard"_s)); }))
        return nullptr;
    QmlScene::waitForFrame(window);
    return card;
}

void TestIncomingCallDialog::clickCentreOf(QQuickItem *item)
{
    QTest::mouseClick(item->window(), Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

void TestIncomingCallDialog::theCardTellsWhoCallsAndHow_data()
{
    QTest::addColumn<CallType>("callType");
    QTest::addColumn<QString>("callerName");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("acceptIcon");

    // Without an avatar: the last character of the name, upper-cased.
    QTest::newRow("voice, no avatar") << CallType::voice << u"alice"_s << u"语音通话请求"_s << u"E"_s << u"phone"_s;
    QTest::newRow("video") << CallType::video << u"王芳"_s << u"视频通话请求"_s << u"芳"_s << u"video"_s;
}

void TestIncomingCallDialog::theCardTellsWhoCallsAndHow()
{
    QFETCH(CallType, callType);
    QFETCH(QString, callerName);
    QFETCH(QString, kind);
    QFETCH(QString, letter);
    QFETCH(QString, acceptIcon);

    TestCallState calls;
    QmlScene scene;
    QQuickItem *card =
        ring(scene, calls,
             {.callType = callType, .callerId = u"u-caller"_s, .callerName = callerName, .sessionId = u"s-card"_s});
    QVERIFY(card);
    QCOMPARE(itemNamed(card, u"callKind"_s)->property("text").toString(), kind);
    QCOMPARE(itemNamed(card, u"callState"_s)->property("text").toString(), u"等待接听..."_s);
    QCOMPARE(itemNamed(card, u"avatarLetter"_s)->property("text").toString(), letter);
    QCOMPARE(itemNamed(card, u"acceptButton"_s)->property("iconName").toString(), acceptIcon);
    // A screen reader announces the ringing call: a dialog named by the
    // caller and the kind of call, its two buttons by their labels.
    const QStringList entries = accessibleEntries(scene.window());
    const QString dialog = u"%1:%2 %3"_s.arg(int(QAccessible::Dialog)).arg(callerName, kind);
    QVERIFY2(entries.contains(dialog), qPrintable(entries.join(u'\n')));
    for (const QString &button : {u"拒绝"_s, u"接听"_s})
        QVERIFY2(entries.contains(u"%1:%2"_s.arg(int(QAccessible::Button)).arg(button)), qPrintable(button));
}

// The answer fails (no microphone): a double tap and later taps answered
// only once; the card still rings and reject still refuses the call.
void TestIncomingCallDialog::acceptActsOnceAndRejectStillActsAfterAFailure()
{
    TestCallState calls;
    calls.acceptCallError = u"麦克风不可用"_s;
    QmlScene scene;
    QQuickItem *card = ring(scene, calls, {.callerId = u"u-caller"_s, .callerName = u"Alice"_s, .sessionId = u"s-2"_s});
    QVERIFY(card);
    SnackBarRecorder errors(scene.window());

    QQuickItem *accept = itemNamed(card, u"acceptButton"_s);
    const QPoint centre = accept->mapToScene(QPointF(accept->width() / 2, accept->height() / 2)).toPoint();
    QTest::mouseDClick(scene.window(), Qt::LeftButton, {}, centre);
    QTRY_COMPARE(errors.messages(), QStringList{u"麦克风不可用"_s});
    clickCentreOf(accept);
    QCOMPARE(calls.acceptCalls, 1);
    QCOMPARE(calls.currentSession()->state, CallState::ringing);

    clickCentreOf(itemNamed(card, u"rejectButton"_s));
    QTRY_COMPARE(calls.rejectCalls, 1);
    QCOMPARE(calls.currentSession(), std::nullopt);
}

// The avatar breathes: scaled between 1.0 and 1.1, its glow between 0.7 and 1.0.
void TestIncomingCallDialog::theAvatarPulses()
{
    TestCallState calls;
    QmlScene scene;
    QQuickItem *card = ring(scene, calls, {.callerName = u"Alice"_s, .sessionId = u"s-3"_s});
    QVERIFY(card);
    QQuickItem *avatar = itemNamed(card, u"pulsingAvatar"_s);
    QQuickItem *glow = itemNamed(card, u"avatarGlow"_s);
    // Over a whole breath: up past 1.08 and back under 1.02, every step in range.
    qreal lowestScale = avatar->scale(), highestScale = avatar->scale();
    qreal lowestGlow = glow->opacity(), highestGlow = glow->opacity();
    bool rose = false;
    bool fell = false;
    connect(avatar, &QQuickItem::scaleChanged, this, [&] {
        lowestScale = std::min(lowestScale, avatar->scale());
        highestScale = std::max(highestScale, avatar->scale());
        lowestGlow = std::min(lowestGlow, glow->opacity());
        highestGlow = std::max(highestGlow, glow->opacity());
        rose = rose || avatar->scale() > 1.08;
        fell = fell || (rose && avatar->scale() < 1.02);
    });
    QTRY_VERIFY_WITH_TIMEOUT(fell, 5000);
    QVERIFY2(lowestScale >= 1.0 && highestScale <= 1.1 + 1e-6,
             qPrintable(u"%1 %2"_s.arg(lowestScale).arg(highestScale)));
    QVERIFY2(lowestGlow >= 0.7 - 1e-6 && lowestGlow < 0.76 && highestGlow > 0.94 && highestGlow <= 1.0,
             qPrintable(u"%1 %2"_s.arg(lowestGlow).arg(highestGlow)));
}

BREVANT_TEST_MAIN(TestIncomingCallDialog)
#include "tst_incoming_call_dialog.moc"
