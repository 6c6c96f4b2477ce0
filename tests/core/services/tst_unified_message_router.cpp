/*
 * Feeds JSON frames to the message router and checks which signals it emits, with which values and
 * in which order. Frames enter as text or as decoded objects and are only queued at first; the
 * router dispatches them from the event loop, so a test must process events between routing and
 * checking. The Routed helper subscribes to the router's streams and records typed events,
 * catch-all events and their common order, which most checks then compare as whole lists. The last
 * tests leave the router aside and cover the reading of signal messages and the list of signal
 * types.
 */
#include "core/models/contact_request_model.h"
#include "core/models/conversation_info.h"
#include "core/models/conversation_model.h"
#include "core/models/message_model.h"
#include "core/services/unified_message_router.h"
#include "features/webrtc/signal_message.h"
#include "log_capture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Ends the program on bad text, since a typing error in a literal would otherwise turn into an
// empty object and a misleading comparison. QVERIFY is no option here because it can only return
// from a function without a result. An array is refused as well.
QJsonObject object(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qFatal("bad JSON literal in test: %s", text.constData());
    return document.object();
}

// What one event looked like: its stream and its value as JSON.
using Event = std::pair<QString, QJsonValue>;

// A router of its own (initialised) and every event it published, in order.
struct Routed
{
    // Connecting after initialize() misses nothing, because dispatch needs a turn of the event
    // loop. The handlers capture this, so the object has to stay where it was built.
    Routed()
    {
        router.initialize();
        // Returns a handler that remembers its stream name by copy. The auto parameter lets the
        // same recorder serve signals that carry a plain object and signals that carry a model,
        // with toJson() choosing the conversion.
        const auto record = [this](const QString &stream) {
            return [this, stream](const auto &value) {
                events.append({stream, toJson(value)});
                order.append(stream);
            };
        };
        // Signals without an argument need their own recorder. They are stored with a null value,
        // which keeps them distinct from a stream that delivered an empty object.
        const auto recordEmpty = [this](const QString &stream) {
            return [this, stream] {
                events.append({stream, QJsonValue()});
                order.append(stream);
            };
        };
        QObject::connect(&router, &UnifiedMessageRouter::onNewMessage, record(u"onNewMessage"_s));
        QObject::connect(&router, &UnifiedMessageRouter::onMessageSent, record(u"onMessageSent"_s));
        QObject::connect(&router, &UnifiedMessageRouter::onMessageError, record(u"onMessageError"_s));
        QObject::connect(&router, &UnifiedMessageRouter::onSensitiveWarning, record(u"onSensitiveWarning"_s));
        QObject::connect(&router, &UnifiedMessageRouter::onMessageRecalled, record(u"onMessageRecalled"_s));
        QObject::connect(&router, &UnifiedMessageRouter::onMessageDeleted, record(u"onMessageDeleted"_s));
        QObject::connect(&router, &UnifiedMessageRouter::onMessageRead, record(u"onMessageRead"_s));
        QObject::connect(&router, &UnifiedMessageRouter::onGroupMemberChange, record(u"onGroupMemberChange"_s));
        QObject::connect(&router, &UnifiedMessageRouter::onConversationUpdate, record(u"onConversationUpdate"_s));
        QObject::connect(&router, &UnifiedMessageRouter::onConversationInfoUpdate,
                         record(u"onConversationInfoUpdate"_s));
        QObject::connect(&router, &UnifiedMessageRouter::onConversationUnreadCountUpdate,
                         record(u"onConversationUnreadCountUpdate"_s));
        QObject::connect(&router, &UnifiedMessageRouter::onContactUpdate, record(u"onContactUpdate"_s));
        QObject::connect(&router, &UnifiedMessageRouter::onFriendApply, record(u"onFriendApply"_s));
        QObject::connect(&router, &UnifiedMessageRouter::onFriendApplyHandled, record(u"onFriendApplyHandled"_s));
        QObject::connect(&router, &UnifiedMessageRouter::onSignalMessage, record(u"onSignalMessage"_s));
        QObject::connect(&router, &UnifiedMessageRouter::onAuthError, record(u"onAuthError"_s));
        QObject::connect(&router, &UnifiedMessageRouter::onPongReceived, recordEmpty(u"onPongReceived"_s));
        QObject::connect(&router, &UnifiedMessageRouter::onPasswordReset, recordEmpty(u"onPasswordReset"_s));
        QObject::connect(&router, &UnifiedMessageRouter::onKickOut, recordEmpty(u"onKickOut"_s));
        // The catch-all apart: every frame with a type reaches it.
        QObject::connect(&router, &UnifiedMessageRouter::onMessageReceived, [this](const QJsonObject &event) {
            received.append(event);
            order.append(u"onMessageReceived"_s);
        });
    }

    // Overload resolution prefers this one for a plain object and passes it through unchanged.
    // Models go to the template below and are compared by their JSON form, so the tests need no
    // comparison operator on them.
    static QJsonValue toJson(const QJsonObject &value) { return value; }
    template <typename Model>
    static QJsonValue toJson(const Model &value)
    {
        return value.toJson();
    }

    // Routes `text` and lets the queued dispatch run.
    void route(const QString &text)
    {
        // Every call empties the queue before it returns. Tests about several frames waiting
        // together must therefore call the router directly.
        router.routeRawMessage(text);
        QCoreApplication::processEvents();
    }

    // Typed streams only, without the catch-all, for tests where the values do not matter.
    QStringList streams() const
    {
        QStringList names;
        for (const Event &event : events)
            names.append(event.first);
        return names;
    }

    UnifiedMessageRouter router;
    // The typed events, the catch-all's, and the streams of both in the order heard.
    QList<Event> events;
    QList<QJsonObject> received;
    // The only record that shows how typed and catch-all events interleave; group listeners in a
    // test may append to it too.
    QStringList order;
};

const QByteArray kMessageData =
    R"({"objectId":"m1","createdAt":"2026-03-04T05:06:07.123Z","userId":"u2","content":{"type":"text","text":"hi"}})";
// Includes a toUser on purpose, so that tests can show the router removing it.
const QByteArray kConversationData = R"({"objectId":"c1","type":"single","userId":"u1","status":"normal",
    "createdAt":"2026-01-01T00:00:00.000Z","updatedAt":"2026-03-04T05:06:07.123Z",
    "toUser":{"objectId":"u2","nickname":"李四","avatar":"b.png"},
    "info":{"objectId":"i1","createdAt":"2026-01-01T00:00:00.000Z","updatedAt":"2026-03-04T05:06:07.123Z"}})";
const QByteArray kInfoData = R"({"objectId":"i1","createdAt":"2026-01-01T00:00:00.000Z",
    "updatedAt":"2026-03-04T05:06:07.123Z","name":"项目群"})";
const QByteArray kRequestData = R"({"objectId":"r1","userId":"u2","toUserId":"u1","status":"pending","messages":[],
    "createdAt":"2026-01-01T00:00:00.000Z","updatedAt":"2026-03-04T05:06:07.123Z"})";
// Has no "type" of its own: the message takes it from the frame, and signalJson() adds it to the
// expected value.
const QByteArray kSignalData = R"({"roomId":"call_s1","sessionId":"s1","senderId":"u2","targetId":"u1",
    "conversationId":"sc_u1_u2","payload":{"callType":"video"},"timestamp":1772600767089})";

// frame("pong") gives {"type":"pong"}. With empty data the key is left out altogether, which is
// how the "without data" rows are made; for an explicit null pass the text null. The type is
// inserted without escaping.
QByteArray frame(const QByteArray &type, const QByteArray &data = {})
{
    // Built by hand so that malformed data texts reach the router as they are.
    QByteArray text = R"({"type":")" + type + R"(")";
    if (!data.isEmpty()) text += R"(,"data":)" + data;
    return text + R"(})";
}

// Builds the expected value by reading and writing a SignalMessage, so absent optional keys appear
// as null just as they do in the recorded event. insert() replaces a type already present in the
// data.
QJsonObject signalJson(const QByteArray &data, const QString &type)
{
    QJsonObject json = object(data);
    json.insert(u"type"_s, type);
    return SignalMessage::fromJson(json).toJson();
}
} // namespace

// The Event alias is needed here: a pair written out would contain a comma, which the macro would
// take for a second argument.
Q_DECLARE_METATYPE(QList<Event>)
Q_DECLARE_METATYPE(QList<QJsonObject>)

// The inbound router: which frame type reaches which stream with which value,
// error frames, the fallback that splits glued objects, and the signal reader.
class TestUnifiedMessageRouter : public QObject
{
    Q_OBJECT

private slots:
    void routeTable_data();
    void routeTable();
    void errorFrames_data();
    void errorFrames();
    void errorCodeThatIsNoNumberIsAnotherCode();
    void decodeFailureFallsBackToSplitting_data();
    void decodeFailureFallsBackToSplitting();
    void catchAll_data();
    void catchAll();
    void catchAllComesAfterHandlerAndGroup();
    void framesOfOneStepKeepTheirOrder();
    void routeGroups_data();
    void routeGroups();
    void nothingIsRoutedAfterDispose();
    void initializeActsOnce();
    void framesBeforeInitializeAreLost();
    void signalMessageReading_data();
    void signalMessageReading();
    void signalTypeOrder();
};

void TestUnifiedMessageRouter::routeTable_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<Event>>("expected");

    // The same content in two forms: the text goes into the frame, the object is what streams that
    // pass data on unchanged must deliver.
    const QJsonObject data = object(R"({"conversationId":"c1","k":1})");
    const QByteArray dataText = R"({"conversationId":"c1","k":1})";

    QTest::newRow("newMessage: a MessageModel")
        << frame("newMessage", kMessageData)
        << QList<Event>{{u"onNewMessage"_s, MessageModel::fromJson(object(kMessageData)).toJson()}};
    // The data moves under "message" and tempMessageId is copied to the top level, while the inner
    // one stays where it was.
    QTest::newRow("messageSent: tempMessageId beside the data")
        << frame("messageSent", R"({"tempMessageId":"t1","objectId":"m1"})")
        << QList<Event>{{u"onMessageSent"_s, object(R"({"tempMessageId":"t1",
                                                        "message":{"tempMessageId":"t1","objectId":"m1"}})")}};
    QTest::newRow("messageSent without data: nothing") << frame("messageSent") << QList<Event>{};
    QTest::newRow("messageError: data unchanged")
        << frame("messageError", dataText) << QList<Event>{{u"onMessageError"_s, data}};
    QTest::newRow("messageRead") << frame("messageRead", dataText) << QList<Event>{{u"onMessageRead"_s, data}};
    QTest::newRow("sensitiveWarning: data unchanged")
        << frame("sensitiveWarning", R"({"tempMessageId":"t1","message":"注意"})")
        << QList<Event>{{u"onSensitiveWarning"_s, object(R"({"tempMessageId":"t1","message":"注意"})")}};
    QTest::newRow("sensitiveWarning without data: nothing") << frame("sensitiveWarning") << QList<Event>{};
    QTest::newRow("sensitiveWarning with a text as data: nothing")
        << frame("sensitiveWarning", R"("注意")") << QList<Event>{};
    QTest::newRow("messageRecalled: a MessageModel")
        << frame("messageRecalled", kMessageData)
        << QList<Event>{{u"onMessageRecalled"_s, MessageModel::fromJson(object(kMessageData)).toJson()}};
    QTest::newRow("messageRecalled without data: nothing") << frame("messageRecalled") << QList<Event>{};
    // The content is a text where the model expects an object. The failure to read ends in
    // silence, not in an event with partial data.
    QTest::newRow("messageRecalled that does not read: nothing")
        << frame("messageRecalled", R"({"objectId":"m1","content":"hi"})") << QList<Event>{};
    QTest::newRow("messageDeleted: data unchanged")
        << frame("messageDeleted", R"({"conversationId":"c1","messageIds":["m1","m2"]})")
        << QList<Event>{{u"onMessageDeleted"_s, object(R"({"conversationId":"c1","messageIds":["m1","m2"]})")}};
    QTest::newRow("messageDeleted without data: nothing") << frame("messageDeleted") << QList<Event>{};
    QTest::newRow("messageDeleted with a list as data: nothing")
        << frame("messageDeleted", R"(["m1"])") << QList<Event>{};
    QTest::newRow("friendApply: a ContactRequestModel")
        << frame("friendApply", kRequestData)
        << QList<Event>{{u"onFriendApply"_s, ContactRequestModel::fromJson(object(kRequestData)).toJson()}};
    QTest::newRow("contactRequest: the same stream")
        << frame("contactRequest", kRequestData)
        << QList<Event>{{u"onFriendApply"_s, ContactRequestModel::fromJson(object(kRequestData)).toJson()}};
    QTest::newRow("contactRequestHandled")
        << frame("contactRequestHandled", dataText) << QList<Event>{{u"onFriendApplyHandled"_s, data}};
    QTest::newRow("conversationMemberChange")
        << frame("conversationMemberChange", dataText) << QList<Event>{{u"onGroupMemberChange"_s, data}};
    QJsonObject withoutPeer = object(kConversationData);
    // Set to null, not removed, so the expectation has the same shape as what the router passes to
    // the model.
    withoutPeer.insert(u"toUser"_s, QJsonValue::Null);
    QTest::newRow("conversationUpdated: the peer is dropped")
        << frame("conversationUpdated", kConversationData)
        << QList<Event>{{u"onConversationUpdate"_s, ConversationModel::fromJson(withoutPeer).toJson()}};
    QTest::newRow("conversationInfoUpdated: a ConversationInfo")
        << frame("conversationInfoUpdated", kInfoData)
        << QList<Event>{{u"onConversationInfoUpdate"_s, ConversationInfo::fromJson(object(kInfoData)).toJson()}};
    QTest::newRow("contactUpdate") << frame("contactUpdate", dataText) << QList<Event>{{u"onContactUpdate"_s, data}};
    QTest::newRow("conversationUnreadCountUpdated") << frame("conversationUnreadCountUpdated", dataText)
                                                    << QList<Event>{{u"onConversationUnreadCountUpdate"_s, data}};
    QTest::newRow("pong") << frame("pong") << QList<Event>{{u"onPongReceived"_s, QJsonValue()}};
    QTest::newRow("kickOut") << frame("kickOut") << QList<Event>{{u"onKickOut"_s, QJsonValue()}};
    QTest::newRow("passwordReset") << frame("passwordReset") << QList<Event>{{u"onPasswordReset"_s, QJsonValue()}};
    QTest::newRow("ping: no event") << frame("ping") << QList<Event>{};

    // One body is sent under each type, so the rows differ only in the type of the resulting
    // message. All of them must reach the one signal stream.
    for (const char *type :
         {"callInvite", "callAccept", "callReject", "callCancel", "callHangup", "callBusy", "callRinging",
          "callNoAnswer", "offer", "answer", "iceCandidate", "conferenceCreate", "conferenceJoin", "conferenceLeave",
          "mediaState", "screenShareStart", "screenShareStop"}) {
        QTest::newRow(type) << frame(type, kSignalData)
                            << QList<Event>{{u"onSignalMessage"_s, signalJson(kSignalData, QString::fromLatin1(type))}};
    }
    // Some frames carry the fields beside the type. When data is absent the frame itself serves as
    // the message.
    QTest::newRow("signal without data: the frame is read whole")
        << QByteArray(R"({"type":"offer","senderId":"u2","sessionId":"s1"})")
        << QList<Event>{{u"onSignalMessage"_s, signalJson(R"({"senderId":"u2","sessionId":"s1"})", u"offer"_s)}};
    // muteAudio is a valid name in the signal type list, yet being a known signal does not give a
    // frame a route here.
    QTest::newRow("a signal type the router does not carry") << frame("muteAudio", kSignalData) << QList<Event>{};
    QTest::newRow("signal without senderId: dropped") << frame("callInvite", R"({"sessionId":"s1"})") << QList<Event>{};

    // Two merge rules at once: a null callerName in the payload is filled from the outer one, and
    // isConference is copied even though it is false. A test for truth instead of presence would
    // lose the second.
    QTest::newRow("call: the status text names the step, caller fields join the payload")
        << frame("call", R"({"senderId":"u2","sessionId":"s1","callerName":"李四","isConference":false,
                             "payload":{"callStatus":"对方已拒绝","callerName":null}})")
        << QList<Event>{{u"onSignalMessage"_s,
                         signalJson(R"({"senderId":"u2","sessionId":"s1","callerName":"李四","isConference":false,
                                        "payload":{"callStatus":"对方已拒绝","callerName":"李四",
                                                   "isConference":false}})",
                                    u"callReject"_s)}};
    // The two fields disagree on purpose. An explicit type in the payload settles the matter and
    // the status text is not consulted.
    QTest::newRow("call: payload.type wins over the status")
        << frame("call", R"({"senderId":"u2","payload":{"type":"callHangup","callStatus":"发起"}})")
        << QList<Event>{{u"onSignalMessage"_s,
                         signalJson(R"({"senderId":"u2","payload":{"type":"callHangup","callStatus":"发起"}})",
                                    u"callHangup"_s)}};
    // The status contains both words, so it is searched for contained words and the order of the
    // checks decides. Moving 结束 ahead of 接通 would turn an accepted call into another step.
    QTest::newRow("call: first matching word wins (接通 before 结束)")
        << frame("call", R"({"senderId":"u2","payload":{"callStatus":"接通后结束"}})")
        << QList<Event>{{u"onSignalMessage"_s,
                         signalJson(R"({"senderId":"u2","payload":{"callStatus":"接通后结束"}})", u"callAccept"_s)}};
    // There is no default step: a text without a known word gives no event at all.
    QTest::newRow("call: unknown status")
        << frame("call", R"({"senderId":"u2","payload":{"callStatus":"未知"}})") << QList<Event>{};
    // The status alone would be enough to name a step, but a signal message cannot be read without
    // a senderId.
    QTest::newRow("call: no sender") << frame("call", R"({"payload":{"callStatus":"发起"}})") << QList<Event>{};

    QTest::newRow("a model that does not read: no event")
        << frame("newMessage", R"({"objectId":"m1","content":{}})") << QList<Event>{};
    // Streams that pass data on unchanged still insist on an object, so a text is dropped and not
    // wrapped.
    QTest::newRow("data that is no object: no event") << frame("messageRead", R"("m1")") << QList<Event>{};
    QTest::newRow("a type without a route") << frame("clientStatus", dataText) << QList<Event>{};
    QTest::newRow("no type") << QByteArray(R"({"data":{"k":1}})") << QList<Event>{};
}

void TestUnifiedMessageRouter::routeTable()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<Event>, expected);
    Routed routed;
    routed.route(QString::fromUtf8(text));
    // Comparing the complete list also rejects surplus events, which is what gives the rows with
    // an empty expectation their meaning.
    QCOMPARE(routed.events, expected);
}

void TestUnifiedMessageRouter::errorFrames_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<Event>>("expected");
    QTest::addColumn<QString>("logLine");

    QTest::newRow("403") << frame("error", R"({"code":403,"message":"forbidden"})")
                         << QList<Event>{{u"onAuthError"_s, object(R"({"code":403,"message":"forbidden"})")}}
                         << u"Received error message: code=403, message=forbidden"_s;
    // The substitute text goes into the event as well as the log, so a listener always finds a
    // message here.
    QTest::newRow("401, no message") << frame("error", R"({"code":401})")
                                     << QList<Event>{{u"onAuthError"_s,
                                                      object(R"({"code":401,"message":"Unknown error"})")}}
                                     << u"code=401, message=Unknown error"_s;
    // JSON has one number type, so 403.0 and 403 are the same value and the event shows 403.
    QTest::newRow("403.0 is 403") << frame("error", R"({"code":403.0,"message":"x"})")
                                  << QList<Event>{{u"onAuthError"_s, object(R"({"code":403,"message":"x"})")}}
                                  << u"code=403, message=x"_s;
    // Only an exact 401 or 403 refuses the session, as in REST replies.
    QTest::newRow("401.9 is another code")
        << frame("error", R"({"code":401.9})") << QList<Event>{} << u"code=401, message=Unknown error"_s;
    // Beyond int: clamped like every model number, never converted out of range.
    QTest::newRow("1e300 is another code")
        << frame("error", R"({"code":1e300})") << QList<Event>{} << u"code=2147483647, message=Unknown error"_s;
    QTest::newRow("-1e300 is another code")
        << frame("error", R"({"code":-1e300})") << QList<Event>{} << u"code=-2147483648, message=Unknown error"_s;
    QTest::newRow("500: only logged") << frame("error", R"({"code":500,"message":"boom"})") << QList<Event>{}
                                      << u"Received error message: code=500, message=boom"_s;
    // A code sent as text is not converted. It counts as 0 and so cannot be taken for a refused
    // session.
    QTest::newRow("code as text: 0") << frame("error", R"({"code":"401"})") << QList<Event>{}
                                     << u"code=0, message=Unknown error"_s;
    // A frame without data is reported with a line of its own, since there is no code or message
    // to print.
    QTest::newRow("no data") << frame("error") << QList<Event>{} << u"Error message with null data"_s;
}

void TestUnifiedMessageRouter::errorFrames()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<Event>, expected);
    QFETCH(QString, logLine);
    // Created before anything is routed, so that no line is missed.
    LogCapture log;
    Routed routed;
    routed.route(QString::fromUtf8(text));
    QCOMPARE(routed.events, expected);
    QVERIFY2(log.contains(logLine), qPrintable(log.joined()));
}

void TestUnifiedMessageRouter::errorCodeThatIsNoNumberIsAnotherCode()
{
    // Text never carries NaN, but an opened envelope is routed as a decoded object.
    LogCapture log;
    Routed routed;
    // Passing a decoded object skips the text parser, the only way to bring NaN in. NaN equals
    // neither 401 nor 403 and is logged as 0. The local name hides the frame() helper in this
    // function.
    QJsonObject frame{{u"type"_s, u"error"_s}, {u"data"_s, QJsonObject{{u"code"_s, qQNaN()}}}};
    routed.router.routeMessage(frame);
    QCoreApplication::processEvents();
    QCOMPARE(routed.events, QList<Event>{});
    QVERIFY2(log.contains(u"code=0, message=Unknown error"_s), qPrintable(log.joined()));
}

void TestUnifiedMessageRouter::decodeFailureFallsBackToSplitting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("streams");

    // Glued objects are no valid JSON document, so parsing the whole text fails first. The line
    // break between two of them is skipped.
    QTest::newRow("three glued objects, in order")
        << u"{\"type\":\"pong\"}{\"type\":\"kickOut\"}\n{\"type\":\"passwordReset\"}"_s
        << QStringList{u"onPongReceived"_s, u"onKickOut"_s, u"onPasswordReset"_s};
    // The string value is } " { once unescaped. Counting its braces, or taking the escaped quote
    // for the end of the string, would cut the first object in the wrong place.
    QTest::newRow("braces and escaped quotes inside strings")
        << u"{\"type\":\"messageRead\",\"data\":{\"t\":\"} \\\" {\"}}{\"type\":\"pong\"}"_s
        << QStringList{u"onMessageRead"_s, u"onPongReceived"_s};
    // The middle fragment has balanced braces and is cut out properly, but kickOut without quotes
    // is not JSON. Only that fragment is lost.
    QTest::newRow("a broken fragment among good ones")
        << u"{\"type\":\"pong\"}{\"type\":kickOut}{\"type\":\"passwordReset\"}"_s
        << QStringList{u"onPongReceived"_s, u"onPasswordReset"_s};
    // Splitting succeeds here; it is the empty data that cannot be read as a message. The failure
    // must stay within its own frame.
    QTest::newRow("a model that fails does not stop the next frame")
        << u"{\"type\":\"newMessage\",\"data\":{}}{\"type\":\"pong\"}"_s << QStringList{u"onPongReceived"_s};
    QTest::newRow("a stray closing brace hides what follows")
        << u"{\"type\":\"pong\"}}{\"type\":\"kickOut\"}"_s << QStringList{u"onPongReceived"_s};
    // The closing brace is missing, so no fragment is ever complete and nothing is dispatched.
    QTest::newRow("no complete object") << u"{\"type\":\"pong\""_s << QStringList{};
    QTest::newRow("not JSON at all") << u"hello"_s << QStringList{};
}

void TestUnifiedMessageRouter::decodeFailureFallsBackToSplitting()
{
    QFETCH(QString, text);
    QFETCH(QStringList, streams);
    LogCapture log;
    Routed routed;
    routed.route(text);
    QCOMPARE(routed.streams(), streams);
    // Required in every row, also where all objects are recovered: it proves that the text went
    // through the fallback and not through the normal parser.
    QVERIFY(log.contains(u"Failed to decode message: "_s));
}

void TestUnifiedMessageRouter::catchAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QJsonObject>>("received");

    // Builds what the catch-all delivers: the type on its own and the whole frame, type included,
    // under "message". A pong gives {"type":"pong","message":{"type":"pong"}}.
    const auto event = [](const QByteArray &text) {
        const QJsonObject whole = object(text);
        return QJsonObject{{u"type"_s, whole.value(u"type"_s)}, {u"message"_s, whole}};
    };
    const QByteArray read = frame("messageRead", R"({"conversationId":"c1"})");
    QTest::newRow("a routed type") << QString::fromUtf8(read) << QList<QJsonObject>{event(read)};
    const QByteArray announcement = frame("announcementPublished", R"({"objectId":"a1","title":"通知"})");
    QTest::newRow("announcementPublished: no route, still heard")
        << QString::fromUtf8(announcement) << QList<QJsonObject>{event(announcement)};
    const QByteArray status = frame("clientStatus", R"({"status":"foreground"})");
    QTest::newRow("clientStatus") << QString::fromUtf8(status) << QList<QJsonObject>{event(status)};
    QTest::newRow("ping") << QString::fromUtf8(frame("ping")) << QList<QJsonObject>{event(frame("ping"))};
    // Missing or unreadable data suppresses the typed event only; the frame itself still arrives
    // here.
    QTest::newRow("newMessage without data: heard, nothing typed")
        << QString::fromUtf8(frame("newMessage")) << QList<QJsonObject>{event(frame("newMessage"))};
    QTest::newRow("a model that does not read: still heard")
        << QString::fromUtf8(frame("newMessage", R"({"objectId":"m1"})"))
        << QList<QJsonObject>{event(frame("newMessage", R"({"objectId":"m1"})"))};
    QTest::newRow("no type: not heard") << u"{\"data\":{\"k\":1}}"_s << QList<QJsonObject>{};
    // A numeric type is treated like a missing one and is not turned into the text "7".
    QTest::newRow("a type that is no text: not heard") << u"{\"type\":7}"_s << QList<QJsonObject>{};

    QJsonObject withoutPeer = object(kConversationData);
    withoutPeer.insert(u"toUser"_s, QJsonValue::Null);
    // Written out instead of using event(), which would contain the peer again. The change is made
    // to the frame before it is handed on, so catch-all listeners see toUser as null too.
    const QJsonObject updated{{u"type"_s, u"conversationUpdated"_s}, {u"data"_s, withoutPeer}};
    QTest::newRow("conversationUpdated: the frame shows the peer dropped")
        << QString::fromUtf8(frame("conversationUpdated", kConversationData))
        << QList<QJsonObject>{{{u"type"_s, u"conversationUpdated"_s}, {u"message"_s, updated}}};
    // An array parses as JSON but is not an object, so it takes the splitting path. The brackets
    // and the comma between the elements are ignored and each element becomes a frame.
    QTest::newRow("a JSON array of objects is split")
        << u"[{\"type\":\"pong\"},{\"type\":\"announcementPublished\"}]"_s
        << QList<QJsonObject>{event(R"({"type":"pong"})"), event(R"({"type":"announcementPublished"})")};
}

void TestUnifiedMessageRouter::catchAll()
{
    QFETCH(QString, text);
    QFETCH(QList<QJsonObject>, received);
    Routed routed;
    routed.route(text);
    QCOMPARE(routed.received, received);
}

void TestUnifiedMessageRouter::catchAllComesAfterHandlerAndGroup()
{
    Routed routed;
    QStringList groups;
    for (const MessageRouteType group :
         {MessageRouteType::webrtcSignaling, MessageRouteType::system, MessageRouteType::websocket}) {
        // The group is captured by value because the loop variable ends with each round; a
        // reference would dangle when the listener runs.
        routed.router.addRouteGroupListener(group, [&routed, group](const QJsonObject &frame) {
            routed.order.append(messageRouteTypeText(group) + u":"_s + frame.value(u"type"_s).toString());
        });
    }
    // Four frames joined into one text, so the order must also survive the splitting.
    routed.route(QString::fromUtf8(frame("newMessage", kMessageData) + frame("callInvite", kSignalData) +
                                   frame("kickOut") + frame("announcementPublished")));
    // For each frame the typed stream comes first, then its group, then the catch-all, and only
    // then the next frame. announcementPublished has no typed stream and starts with its group.
    QCOMPARE(routed.order, (QStringList{
                               u"onNewMessage"_s,
                               u"MessageRouteType.websocket:newMessage"_s,
                               u"onMessageReceived"_s,
                               u"onSignalMessage"_s,
                               u"MessageRouteType.webrtcSignaling:callInvite"_s,
                               u"onMessageReceived"_s,
                               u"onKickOut"_s,
                               u"MessageRouteType.system:kickOut"_s,
                               u"onMessageReceived"_s,
                               u"MessageRouteType.websocket:announcementPublished"_s,
                               u"onMessageReceived"_s,
                           }));
}

// Frames routed one by one within a step are dispatched together from the
// event loop afterwards, each whole before the next, in arrival order.
void TestUnifiedMessageRouter::framesOfOneStepKeepTheirOrder()
{
    Routed routed;
    routed.router.routeMessage(object(frame("pong")));
    // Text and decoded objects are mixed on purpose: both entrances must feed one queue, or the
    // kickOut could overtake the pong or fall behind the message.
    routed.router.routeRawMessage(QString::fromUtf8(frame("kickOut")));
    routed.router.routeMessage(object(frame("newMessage", kMessageData)));
    // Nothing may be delivered inside the routing call itself; a caller can rely on its own step
    // finishing first.
    QVERIFY(routed.order.isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(routed.order, (QStringList{u"onPongReceived"_s, u"onMessageReceived"_s, u"onKickOut"_s,
                                        u"onMessageReceived"_s, u"onNewMessage"_s, u"onMessageReceived"_s}));
}

void TestUnifiedMessageRouter::routeGroups_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<MessageRouteType>("group");

    for (const char *type :
         {"callInvite", "callAccept", "callReject", "callCancel", "callHangup", "callBusy", "callRinging",
          "callNoAnswer", "call", "offer", "answer", "iceCandidate", "conferenceCreate", "conferenceJoin",
          "conferenceLeave", "mediaState", "screenShareStart", "screenShareStop"})
        QTest::newRow(type) << QString::fromLatin1(type) << MessageRouteType::webrtcSignaling;
    // clientStatus has a group although it has no typed stream. The two assignments are
    // independent of each other.
    for (const char *type : {"ping", "pong", "passwordReset", "kickOut", "clientStatus"})
        QTest::newRow(type) << QString::fromLatin1(type) << MessageRouteType::system;
    // This group is the default: unknown names and the empty one land here, and so do muteAudio
    // and callHeartbeat, although both are names of signal types.
    for (const char *type : {"newMessage", "error", "announcementPublished", "muteAudio", "callHeartbeat", ""})
        QTest::newRow(type) << QString::fromLatin1(type) << MessageRouteType::websocket;
}

void TestUnifiedMessageRouter::routeGroups()
{
    QFETCH(QString, type);
    QFETCH(MessageRouteType, group);
    QCOMPARE(UnifiedMessageRouter::routeTypeOf(type), group);
}

void TestUnifiedMessageRouter::nothingIsRoutedAfterDispose()
{
    Routed routed;
    int grouped = 0;
    routed.router.addRouteGroupListener(MessageRouteType::system, [&grouped](const QJsonObject &) { ++grouped; });
    // One frame queued before dispose, one after: neither is dispatched.
    routed.router.routeRawMessage(QString::fromUtf8(frame("kickOut")));
    // Called while a frame is still waiting, so disposing has to discard the queue and not merely
    // refuse new frames.
    routed.router.dispose();
    routed.route(QString::fromUtf8(frame("kickOut")));
    routed.router.routeMessage(object(frame("pong")));
    // Gives the event loop a turn; without it the empty lists would prove nothing about frames
    // still waiting.
    QCoreApplication::processEvents();
    QVERIFY(routed.events.isEmpty());
    QVERIFY(routed.received.isEmpty());
    QCOMPARE(grouped, 0);
    QVERIFY(!routed.router.isInitialized());

    // A new start routes again, with the group listeners gone.
    routed.router.initialize();
    routed.route(QString::fromUtf8(frame("kickOut")));
    // Exactly one event: the frames from before are not made up for, and the signal connections
    // made by Routed have survived the dispose.
    QCOMPARE(routed.streams(), QStringList{u"onKickOut"_s});
    // Group listeners do not survive, so whoever needs them must add them again after each new
    // start.
    QCOMPARE(grouped, 0);
}

void TestUnifiedMessageRouter::initializeActsOnce()
{
    Routed routed;
    // The constructor of Routed has already initialised this router.
    routed.router.initialize(); // a second time: frames must still be dispatched once
    routed.route(QString::fromUtf8(frame("kickOut")));
    QCOMPARE(routed.streams(), QStringList{u"onKickOut"_s});
}

void TestUnifiedMessageRouter::framesBeforeInitializeAreLost()
{
    // A bare router, because Routed would initialise it in its constructor.
    UnifiedMessageRouter router;
    int kickOuts = 0;
    QObject::connect(&router, &UnifiedMessageRouter::onKickOut, [&kickOuts] { ++kickOuts; });
    router.routeRawMessage(QString::fromUtf8(frame("kickOut")));
    router.initialize();
    QCoreApplication::processEvents();
    // The frame is not kept for later: neither initialising nor the turn of the event loop brings
    // it back.
    QCOMPARE(kickOuts, 0);
    router.routeRawMessage(QString::fromUtf8(frame("kickOut")));
    // Runs the event loop until the count is reached or the wait times out, so no separate
    // processEvents() is needed. A count of 2 would mean that the early frame had been kept after
    // all.
    QTRY_COMPARE(kickOuts, 1);
}

void TestUnifiedMessageRouter::signalMessageReading_data()
{
    QTest::addColumn<QByteArray>("json");
    // Holds the quoted field name that the exception text must contain, which ties each failure to
    // the right field and not just to some failure.
    QTest::addColumn<QString>("error"); // empty: reads

    // The payload is an array here: unlike the other fields it is not bound to one JSON type.
    QTest::newRow("all fields") << QByteArray(R"({"type":"offer","senderId":"u2","roomId":"r","sessionId":"s",
        "targetId":"t","conversationId":"c","payload":[1],"timestamp":5})")
                                << QString();
    // Only optional fields are null in this row. A missing type is refused by the row that
    // follows.
    QTest::newRow("nulls are absent") << QByteArray(
                                             R"({"type":"offer","senderId":"u2","roomId":null,"timestamp":null})")
                                      << QString();
    QTest::newRow("type missing") << QByteArray(R"({"senderId":"u2"})") << u"\"type\""_s;
    QTest::newRow("senderId a number") << QByteArray(R"({"type":"offer","senderId":7})") << u"\"senderId\""_s;
    QTest::newRow("roomId a number") << QByteArray(R"({"type":"offer","senderId":"u2","roomId":7})") << u"\"roomId\""_s;
    // A fraction is refused and not rounded, so a timestamp is either exact or an error.
    QTest::newRow("timestamp 1.5") << QByteArray(R"({"type":"offer","senderId":"u2","timestamp":1.5})")
                                   << u"\"timestamp\""_s;
    QTest::newRow("timestamp a text") << QByteArray(R"({"type":"offer","senderId":"u2","timestamp":"5"})")
                                      << u"\"timestamp\""_s;
    // Counts beyond 64 bits are malformed like any other, never converted.
    QTest::newRow("timestamp 1e300") << QByteArray(R"({"type":"offer","senderId":"u2","timestamp":1e300})")
                                     << u"\"timestamp\""_s;
    // A signed 64-bit integer ends at 2^63 - 1, so this is the first value too large. A double
    // holds 2^63 exactly, which makes it a true boundary case.
    QTest::newRow("timestamp 2^63") << QByteArray(
                                           R"({"type":"offer","senderId":"u2","timestamp":9.223372036854775808e18})")
                                    << u"\"timestamp\""_s;
    // The range is not symmetric: -2^63 is the smallest signed 64-bit value and must be accepted,
    // although its positive counterpart is not.
    QTest::newRow("timestamp -2^63 fits")
        << QByteArray(R"({"type":"offer","senderId":"u2","timestamp":-9.223372036854775808e18})") << QString();
}

void TestUnifiedMessageRouter::signalMessageReading()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    const QJsonObject input = object(json);
    if (error.isEmpty()) {
        const SignalMessage message = SignalMessage::fromJson(input);
        // toJson writes every key, absent ones as null: reading it back gives the same message.
        QCOMPARE(SignalMessage::fromJson(message.toJson()), message);
        // Eight keys are written even for the row that sends four, since absent fields are output
        // as null.
        QCOMPARE(message.toJson().size(), 8);
        // Rows that read must use the room "r" or none: a null roomId is no string and has to come
        // out as nullopt.
        QCOMPARE(message.roomId, input.value(u"roomId"_s).isString() ? std::optional(u"r"_s) : std::nullopt);
        return;
    }
    try {
        SignalMessage::fromJson(input);
        // Reached only if reading did not throw. Without it, a message wrongly accepted would pass
        // the test unnoticed.
        QFAIL("read a message it must refuse");
    } catch (const std::exception &thrown) {
        QVERIFY2(QString::fromUtf8(thrown.what()).contains(error), thrown.what());
    }
}

void TestUnifiedMessageRouter::signalTypeOrder()
{
    // The order is part of the protocol; names travel as the frame's "type".
    const QStringList expected{u"callInvite"_s,
                               u"callAccept"_s,
                               u"callReject"_s,
                               u"callCancel"_s,
                               u"callRinging"_s,
                               u"callHangup"_s,
                               u"callBusy"_s,
                               u"callNoAnswer"_s,
                               u"callHeartbeat"_s,
                               u"offer"_s,
                               u"answer"_s,
                               u"iceCandidate"_s,
                               u"iceCandidateBatch"_s,
                               u"conferenceCreate"_s,
                               u"conferenceJoin"_s,
                               u"conferenceLeave"_s,
                               u"conferenceInvite"_s,
                               u"conferenceEnded"_s,
                               u"screenShareStart"_s,
                               u"screenShareStop"_s,
                               u"screenShareRequest"_s,
                               u"screenShareResponse"_s,
                               u"muteAudio"_s,
                               u"unmuteAudio"_s,
                               u"muteVideo"_s,
                               u"unmuteVideo"_s,
                               u"mediaState"_s,
                               u"mediaStateSync"_s,
                               u"mediaStateSnapshot"_s,
                               u"error"_s,
                               u"connected"_s,
                               u"ping"_s,
                               u"pong"_s};
    // A new type must be added to the list above and to this number, at the same position as in
    // the enumeration.
    QCOMPARE(kSignalTypeCount, 33);
    QStringList names;
    // The cast relies on the enumerators running from 0 without gaps. Each name is also turned
    // back into its type, so two types with the same name would be noticed.
    for (int i = 0; i < kSignalTypeCount; ++i) {
        names.append(signalTypeName(SignalType(i)));
        QCOMPARE(signalTypeFromName(names.last()), SignalType(i));
    }
    QCOMPARE(names, expected);
    // An unknown name does not fail but gives the error type, and a difference in case is enough
    // to be unknown. The result therefore cannot be told apart from that of the name "error".
    QCOMPARE(signalTypeFromName(u"CallInvite"_s), SignalType::error);
    // The display text has the enumeration's name in front, unlike the bare name that travels in a
    // frame.
    QCOMPARE(signalTypeText(SignalType::offer), u"SignalType.offer"_s);
}

BREVANT_TEST_GUILESS_MAIN(TestUnifiedMessageRouter)
#include "tst_unified_message_router.moc"
