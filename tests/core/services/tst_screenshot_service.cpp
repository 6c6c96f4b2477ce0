/*
 * Feeds ScreenshotService from a fake capture layer and checks the result and the log. A data row
 * supplies the layer's answer as a function that either returns a reply or throws, and
 * mapsTheAnswer() runs it through captureRegion(). The other tests hold the layer's answer back,
 * to look at the time between the start of a capture and its end: a second request in that time,
 * and the loss of the service.
 */
#include "core/services/screenshot_service.h"
#include "fake_region_capture.h"
#include "log_capture.h"
#include "run_task.h"
#include "test_registry.h"

#include <QTest>
#include <QVariantMap>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

using CaptureAnswer = std::function<QVariant()>;
// Lets the function type be a QTest column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(CaptureAnswer)

namespace {
// The reply is copied into the function, so it can be called repeatedly; mapsTheAnswer() captures
// twice with the same answer.
CaptureAnswer replying(QVariant reply)
{
    return [reply] { return reply; };
}

CaptureAnswer refusing(QString code, std::optional<QString> message)
{
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not fit CaptureAnswer.
    return [code, message]() -> QVariant { throw CaptureHostError(code, message); };
}

// An absent text becomes an invalid QVariant, equal to the QVariant() in the rows, while an empty
// text would stay a valid one and fail the comparison.
QVariant screenshotTextOrNull(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

// A valid QVariant that holds a null pointer, unlike QVariant(), which holds nothing. The rows use
// both, since a reply or a field can be null in either way.
const QVariant kNullValue = QVariant::fromValue(nullptr);
} // namespace

// The service over a capture layer that the test answers: how every answer
// becomes a result, and one capture at a time.
class TestScreenshotService : public QObject
{
    Q_OBJECT

private slots:
    void mapsTheAnswer_data();
    void mapsTheAnswer();
    void secondCaptureWhileBusyIsCancelledAtOnce();
    void serviceGoneWhileTheUserPicks();
};

void TestScreenshotService::mapsTheAnswer_data()
{
    QTest::addColumn<CaptureAnswer>("answer");
    QTest::addColumn<int>("action");
    QTest::addColumn<QVariant>("path");    // none: null
    QTest::addColumn<QVariant>("message"); // none: null
    QTest::addColumn<QString>("logged");   // the error line's start; empty: nothing logged

    const auto send = int(ScreenshotAction::send);
    const auto cancel = int(ScreenshotAction::cancel);
    const auto error = int(ScreenshotAction::error);
    const QString png = u"/tmp/brevant-1/screenshot_1.png"_s;

    // The braces make an invalid QVariant, the case where the layer gives no value at all.
    QTest::newRow("no reply: cancel") << replying({}) << cancel << QVariant() << QVariant() << QString();
    QTest::newRow("null reply: cancel") << replying(kNullValue) << cancel << QVariant() << QVariant() << QString();
    QTest::newRow("empty map: cancel") << replying(QVariantMap()) << cancel << QVariant() << QVariant() << QString();
    QTest::newRow("send with its path") << replying(QVariantMap{{u"action"_s, u"send"_s}, {u"path"_s, png}}) << send
                                        << QVariant(png) << QVariant() << QString();
    QTest::newRow("copy") << replying(QVariantMap{{u"action"_s, u"copy"_s}, {u"path"_s, png}})
                          << int(ScreenshotAction::copy) << QVariant(png) << QVariant() << QString();
    QTest::newRow("save") << replying(QVariantMap{{u"action"_s, u"save"_s}, {u"path"_s, png}})
                          << int(ScreenshotAction::save) << QVariant(png) << QVariant() << QString();
    QTest::newRow("error action keeps the host's text")
        << replying(QVariantMap{{u"action"_s, u"error"_s}, {u"message"_s, u"磁盘已满"_s}}) << error << QVariant()
        << QVariant(u"磁盘已满"_s) << QString();
    // Only the action falls back to cancel; the path and the message are still handed on.
    QTest::newRow("unknown action: cancel, fields as given")
        << replying(QVariantMap{{u"action"_s, u"share"_s}, {u"path"_s, png}, {u"message"_s, u"m"_s}}) << cancel
        << QVariant(png) << QVariant(u"m"_s) << QString();
    QTest::newRow("action in capitals is unknown") << replying(QVariantMap{{u"action"_s, u"SEND"_s}, {u"path"_s, png}})
                                                   << cancel << QVariant(png) << QVariant() << QString();
    QTest::newRow("no action: cancel") << replying(QVariantMap{{u"path"_s, png}}) << cancel << QVariant(png)
                                       << QVariant() << QString();
    // A null field counts as absent, not as malformed; a field of another type, such as the number
    // 42 further down, is an error.
    QTest::newRow("null fields stay none")
        << replying(QVariantMap{{u"action"_s, u"send"_s}, {u"path"_s, kNullValue}, {u"message"_s, kNullValue}}) << send
        << QVariant() << QVariant() << QString();

    // Missing permission is an expected outcome: it gives an error result but no log line, unlike
    // the other host errors below.
    QTest::newRow("NO_PERMISSION with the host's text")
        << refusing(u"NO_PERMISSION"_s, u"请在系统设置中允许截屏"_s) << error << QVariant()
        << QVariant(u"请在系统设置中允许截屏"_s) << QString();
    QTest::newRow("NO_PERMISSION without text") << refusing(u"NO_PERMISSION"_s, std::nullopt) << error << QVariant()
                                                << QVariant(u"缺少屏幕录制权限，请在系统设置中开启"_s) << QString();
    // An empty text would show the user an empty error line.
    QTest::newRow("NO_PERMISSION with an empty text")
        << refusing(u"NO_PERMISSION"_s, u""_s) << error << QVariant()
        << QVariant(u"缺少屏幕录制权限，请在系统设置中开启"_s) << QString();
    // The message is the prefix plus the host's text, and the code goes only to the log: here the
    // log line ends in "PORTAL_FAILED" and the text, while the user sees the text alone.
    QTest::newRow("other host error with its text")
        << refusing(u"PORTAL_FAILED"_s, u"系统截屏未完成"_s) << error << QVariant()
        << QVariant(u"截屏失败: 系统截屏未完成"_s)
        << u"[ERROR] [ScreenshotService] 截屏取景失败: PORTAL_FAILED 系统截屏未完成"_s;
    // Without a text the code takes its place in the message, and the log line names it just once.
    QTest::newRow("other host error without text: its code")
        << refusing(u"CAPTURE_FAILED"_s, std::nullopt) << error << QVariant() << QVariant(u"截屏失败: CAPTURE_FAILED"_s)
        << u"[ERROR] [ScreenshotService] 截屏取景失败: CAPTURE_FAILED"_s;
    QTest::newRow("other host error with an empty text: its code")
        << refusing(u"CAPTURE_FAILED"_s, u""_s) << error << QVariant() << QVariant(u"截屏失败: CAPTURE_FAILED"_s)
        << u"[ERROR] [ScreenshotService] 截屏取景失败: CAPTURE_FAILED"_s;

    // From here on the failure is not a host error with a code, and the log line starts
    // differently. The message and the log both carry the same description.
    QTest::newRow("malformed: a text instead of a map")
        << replying(u"send"_s) << error << QVariant() << QVariant(u"截屏失败: the reply is not a map but QString"_s)
        << u"[ERROR] [ScreenshotService] 截屏取景异常: the reply is not a map but QString"_s;
    QTest::newRow("malformed: a list instead of a map")
        << replying(QVariantList{u"send"_s}) << error << QVariant()
        << QVariant(u"截屏失败: the reply is not a map but QVariantList"_s)
        << u"[ERROR] [ScreenshotService] 截屏取景异常: the reply is not a map but QVariantList"_s;
    QTest::newRow("malformed: a number for the path")
        << replying(QVariantMap{{u"action"_s, u"send"_s}, {u"path"_s, 42}}) << error << QVariant()
        << QVariant(u"截屏失败: the reply's \"path\" is not text but int"_s)
        << u"[ERROR] [ScreenshotService] 截屏取景异常: the reply's \"path\" is not text but int"_s;
    // An action that is not text is an error, whereas an unknown text is a cancel.
    QTest::newRow("malformed: a flag for the action")
        << replying(QVariantMap{{u"action"_s, true}}) << error << QVariant()
        << QVariant(u"截屏失败: the reply's \"action\" is not text but bool"_s)
        << u"[ERROR] [ScreenshotService] 截屏取景异常: the reply's \"action\" is not text but bool"_s;
    // Wrapped explicitly because QTest checks the type of a streamed value against its column, and
    // a bare lambda has a type of its own.
    QTest::newRow("any other failure of the layer")
        << CaptureAnswer([]() -> QVariant { throw std::runtime_error("no display"); }) << error << QVariant()
        << QVariant(u"截屏失败: no display"_s) << u"[ERROR] [ScreenshotService] 截屏取景异常: no display"_s;
}

void TestScreenshotService::mapsTheAnswer()
{
    QFETCH(CaptureAnswer, answer);
    QFETCH(int, action);
    QFETCH(QVariant, path);
    QFETCH(QVariant, message);
    QFETCH(QString, logged);
    const auto capture = std::make_shared<FakeRegionCapture>();
    capture->answer = answer;
    ScreenshotService service(capture);
    // Created before the capture starts, so that it sees the lines the capture writes.
    LogCapture log;

    const ScreenshotResult result = runTask(service.captureRegion());

    QCOMPARE(int(result.action()), action);
    QCOMPARE(screenshotTextOrNull(result.path()), path);
    QCOMPARE(screenshotTextOrNull(result.message()), message);
    // Compares the whole list, so an extra line fails as well. This must come before the second
    // capture below, which would log a failing answer again.
    QCOMPARE(log.linesWithoutStamps(), logged.isEmpty() ? QStringList() : QStringList{logged});
    // Whatever the answer, the next capture reaches the layer again.
    QVERIFY(!service.isBusy());
    // Its result is of no interest; the count that follows shows that it got through to the layer.
    runTask(service.captureRegion());
    QCOMPARE(capture->calls, 2);
}

void TestScreenshotService::secondCaptureWhileBusyIsCancelledAtOnce()
{
    const auto capture = std::make_shared<FakeRegionCapture>();
    // Keeps the capture open, as if the user were still picking, until release().
    capture->held = true;
    capture->answer = [] { return QVariantMap{{u"action"_s, u"send"_s}, {u"path"_s, u"/tmp/a.png"_s}}; };
    ScreenshotService service(capture);

    QCoro::Task<ScreenshotResult> first = service.captureRegion();
    QVERIFY(service.isBusy());
    QCoro::Task<ScreenshotResult> second = service.captureRegion();
    QVERIFY(second.isReady()); // answered without waiting for the user
    QCOMPARE(int(runTask(std::move(second)).action()), int(ScreenshotAction::cancel));
    // The second request did not reach the layer, so no second picker would open.
    QCOMPARE(capture->calls, 1);
    // Turning the second request away must not clear the busy state, which belongs to the first.
    QVERIFY(service.isBusy());

    // Needed before the wait on the first task, which would otherwise have nothing to end it.
    capture->release();
    const ScreenshotResult answered = runTask(std::move(first));
    QCOMPARE(int(answered.action()), int(ScreenshotAction::send));
    QCOMPARE(answered.path(), u"/tmp/a.png"_s);
    QVERIFY(!service.isBusy());
}

// The chat screen may be gone, and the service with it in a test, before the
// user has picked: the capture still ends quietly.
void TestScreenshotService::serviceGoneWhileTheUserPicks()
{
    const auto capture = std::make_shared<FakeRegionCapture>();
    capture->held = true;
    // Held by pointer so that the test can destroy it in mid-capture.
    auto service = std::make_unique<ScreenshotService>(capture);
    QCoro::Task<ScreenshotResult> pending = service->captureRegion();
    // The task and the capture layer are held by the test and outlive the service, so the
    // coroutine resumes after its service is gone and must not touch the service's members.
    service.reset();

    capture->release();
    // The task still finishes, with a cancel, so a caller waiting on it is not left hanging.
    QCOMPARE(int(runTask(std::move(pending)).action()), int(ScreenshotAction::cancel));
}

BREVANT_TEST_GUILESS_MAIN(TestScreenshotService)
#include "tst_screenshot_service.moc"
