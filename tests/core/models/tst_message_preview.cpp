/*
 * Runs table-driven Qt tests over the functions that shorten a message to one line of text: the
 * content preview, the call preview, the conversation preview with and without a sender prefix,
 * and two notification bodies. A slot ending in _data fills a table, and Qt Test runs its partner
 * once per row, fetching the columns by name and comparing the exact text. The expected strings
 * thus fix wording, spacing and punctuation, so changing a label means changing its rows too. The
 * slots share a viewer id and a message builder but no mutable state.
 */
#include "core/constants/notification_texts.h"
#include "core/models/message_model.h"
#include "core/utils/message_preview.h"
#include "json_literal.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The viewer's id in the conversation tests. It differs from the builder's default sender "other",
// so a message counts as someone else's unless its row passes kMe.
const QString kMe = u"me"_s;

// Builds a record in which content, sender and nickname can vary. The nickname defaults to none
// rather than to an empty string, so rows can test the two cases separately.
MessageModel message(const QByteArray &content, const QString &userId = u"other"_s,
                     std::optional<QString> nickname = std::nullopt)
{
    // Designated initializers must follow the order in which MessageModel declares its members, so
    // reordering them there stops this from compiling.
    return MessageModel{.objectId = u"m1"_s,
                        .createdAt = IsoDateTime::fromMicrosecondsSinceEpoch(0),
                        .userId = userId,
                        .nickname = std::move(nickname),
                        .content = jsonObject(content)};
}
} // namespace

// Qt Test pairs a slot with its table by name at run time. Renaming a slot without its _data
// partner compiles, but QFETCH then finds no data.
class TestMessagePreview : public QObject
{
    Q_OBJECT

private slots:
    void contentPreview_data();
    void contentPreview();
    void callPreview_data();
    void callPreview();
    void conversationPreview_data();
    void conversationPreview();
    void messageBody_data();
    void messageBody();
    void callInviteBody_data();
    void callInviteBody();
};

void TestMessagePreview::contentPreview_data()
{
    // Values streamed with << fill the columns in the order they are added here, and each must
    // have its column's exact type, hence the _ba and _s suffixes.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("preview");

    QTest::newRow("text") << R"({"type": "text", "text": "你好"})"_ba << u"你好"_s;
    // An absent or null type takes the text branch. A type that is present but not a string, such
    // as 3 further down, gives the unknown label instead.
    QTest::newRow("no type reads as text") << R"({"text": "你好"})"_ba << u"你好"_s;
    QTest::newRow("null type reads as text") << R"({"type": null, "text": "你好"})"_ba << u"你好"_s;
    // Empty, absent and null text share one placeholder, so a text message does not end up with a
    // blank preview.
    QTest::newRow("empty text") << R"({"type": "text", "text": ""})"_ba << u"文本消息"_s;
    QTest::newRow("no type, no text") << R"({})"_ba << u"文本消息"_s;
    QTest::newRow("null text") << R"({"type": "text", "text": null})"_ba << u"文本消息"_s;
    QTest::newRow("image") << R"({"type": "image", "url": "x"})"_ba << u"[图片]"_s;
    QTest::newRow("video") << R"({"type": "video"})"_ba << u"[视频]"_s;
    QTest::newRow("audio") << R"({"type": "audio", "duration": 3})"_ba << u"[语音]"_s;
    // The name follows the label after one space if it is a non-empty string. Otherwise the bare
    // label stands, with no trailing space.
    QTest::newRow("file with name") << R"({"type": "file", "fileName": "a.pdf"})"_ba << u"[文件] a.pdf"_s;
    QTest::newRow("file with empty name") << R"({"type": "file", "fileName": ""})"_ba << u"[文件]"_s;
    QTest::newRow("file without name") << R"({"type": "file"})"_ba << u"[文件]"_s;
    QTest::newRow("file name not a text") << R"({"type": "file", "fileName": 7})"_ba << u"[文件]"_s;
    QTest::newRow("music with title") << R"({"type": "music", "title": "晴天"})"_ba << u"[音乐] 晴天"_s;
    QTest::newRow("music without title") << R"({"type": "music", "title": ""})"_ba << u"[音乐]"_s;
    // The nickname sits inside the nested user object. A plain string in place of that object
    // counts as no nickname, even if it looks like a name.
    QTest::newRow("card") << R"({"type": "user", "user": {"nickname": "张三"}})"_ba << u"[名片] 张三"_s;
    QTest::newRow("card without nickname") << R"({"type": "user", "user": {"nickname": ""}})"_ba << u"[名片]"_s;
    QTest::newRow("card user a text") << R"({"type": "user", "user": "张三"})"_ba << u"[名片]"_s;
    QTest::newRow("note with title") << R"({"type": "note", "title": "周报"})"_ba << u"[笔记] 周报"_s;
    QTest::newRow("note without title") << R"({"type": "note"})"_ba << u"[笔记]"_s;
    // Unlike music and note, a chat record does not append its title.
    QTest::newRow("chat record") << R"({"type": "chatRecord", "title": "聊天记录"})"_ba << u"[聊天记录]"_s;
    QTest::newRow("location") << R"({"type": "location"})"_ba << u"[位置]"_s;
    QTest::newRow("call record") << R"({"type": "call", "callType": "video"})"_ba << u"[通话记录]"_s;
    QTest::newRow("unknown kind") << R"({"type": "sticker"})"_ba << u"[未知消息]"_s;
    QTest::newRow("type not a text") << R"({"type": 3, "text": "x"})"_ba << u"[未知消息]"_s;
    // Without a conversation around it, a system text has no preview of its own.
    QTest::newRow("system kind alone") << R"({"type": "system", "text": "x"})"_ba << u"[未知消息]"_s;
}

void TestMessagePreview::contentPreview()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, preview);

    // The same row goes through the raw-content function and the whole-message function, so the
    // two must stay in step.
    QCOMPARE(messageContentPreviewFromContent(jsonObject(content)), preview);
    QCOMPARE(messageContentPreview(message(content)), preview);
}

void TestMessagePreview::callPreview_data()
{
    QTest::addColumn<QString>("callType");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<std::optional<qint64>>("duration");
    QTest::addColumn<QString>("preview");

    // A bare std::nullopt would have its own type and not match the std::optional<qint64> column,
    // so the empty value is given that type here.
    const std::optional<qint64> none;
    QTest::newRow("video invite") << u"video"_s << u"callInvite"_s << none << u"[通话] 视频通话邀请"_s;
    QTest::newRow("voice invite") << u"voice"_s << u"callInvite"_s << none << u"[通话] 语音通话邀请"_s;
    // Accept, reject, cancel, busy, ringing and no answer have fixed texts that do not name the
    // call type. Invite, hangup and the fallback do name it.
    QTest::newRow("accept") << u"video"_s << u"callAccept"_s << none << u"[通话] 已接通"_s;
    QTest::newRow("reject") << u"voice"_s << u"callReject"_s << none << u"[通话] 通话已拒绝"_s;
    QTest::newRow("cancel") << u"voice"_s << u"callCancel"_s << none << u"[通话] 通话已取消"_s;
    // Minutes and seconds come from dividing by 60: 65 s is 1 minute and 5 seconds, with the
    // seconds padded to two digits, giving 1:05.
    QTest::newRow("hangup after 65 s") << u"video"_s << u"callHangup"_s << std::optional<qint64>(65)
                                       << u"[通话] 视频通话 1:05"_s;
    // Minutes do not roll over into hours, so 3600 s reads 60:00 and not 1:00:00.
    QTest::newRow("hangup after 3600 s") << u"video"_s << u"callHangup"_s << std::optional<qint64>(3600)
                                         << u"[通话] 视频通话 60:00"_s;
    QTest::newRow("hangup after 9 s") << u"voice"_s << u"callHangup"_s << std::optional<qint64>(9)
                                      << u"[通话] 语音通话 0:09"_s;
    // Zero, absent and negative durations all give the "ended" wording; the clock form needs a
    // duration above zero.
    QTest::newRow("hangup after 0 s") << u"video"_s << u"callHangup"_s << std::optional<qint64>(0)
                                      << u"[通话] 视频通话结束"_s;
    QTest::newRow("hangup without duration") << u"video"_s << u"callHangup"_s << none << u"[通话] 视频通话结束"_s;
    QTest::newRow("hangup negative duration")
        << u"voice"_s << u"callHangup"_s << std::optional<qint64>(-5) << u"[通话] 语音通话结束"_s;
    QTest::newRow("busy") << u"voice"_s << u"callBusy"_s << none << u"[通话] 对方正忙"_s;
    QTest::newRow("ringing") << u"voice"_s << u"callRinging"_s << none << u"[通话] 正在响铃..."_s;
    QTest::newRow("no answer") << u"voice"_s << u"callNoAnswer"_s << none << u"[通话] 未接听"_s;
    // A kind without wording of its own falls back to the bare name of the call, chosen by call
    // type.
    QTest::newRow("heartbeat of a voice call") << u"voice"_s << u"callHeartbeat"_s << none << u"[通话] 语音通话"_s;
    QTest::newRow("unknown kind of a video call") << u"video"_s << u"callOther"_s << none << u"[通话] 视频通话"_s;
    // The match on "video" is exact and case-sensitive, so "VIDEO" reads as voice.
    QTest::newRow("any other type is voice") << u"VIDEO"_s << u"callInvite"_s << none << u"[通话] 语音通话邀请"_s;
}

void TestMessagePreview::callPreview()
{
    QFETCH(QString, callType);
    QFETCH(QString, kind);
    QFETCH(std::optional<qint64>, duration);
    QFETCH(QString, preview);

    QCOMPARE(callMessagePreview(callType, kind, duration), preview);
}

void TestMessagePreview::conversationPreview_data()
{
    QTest::addColumn<MessageModel>("message");
    QTest::addColumn<bool>("isGroup");
    QTest::addColumn<QString>("preview");           // conversationMessagePreview
    QTest::addColumn<QString>("previewWithPrefix"); // conversationPreviewWithPrefix

    // The stored text has no subject. The preview puts one in front: 你 for the viewer, the
    // nickname for a named group member, 对方 otherwise.
    const QByteArray recall = R"({"type": "system", "text": "撤回了一条消息"})";
    // The viewer's id wins over the nickname given here. The prefixed form is the same text, since
    // a recall already says who acted.
    QTest::newRow("own recall") << message(recall, kMe, u"我自己"_s) << true << u"你撤回了一条消息"_s
                                << u"你撤回了一条消息"_s;
    // In a one-to-one chat the nickname is present but unused.
    QTest::newRow("peer's recall, one-to-one")
        << message(recall, u"other"_s, u"李四"_s) << false << u"对方撤回了一条消息"_s << u"对方撤回了一条消息"_s;
    QTest::newRow("member's recall, group, named")
        << message(recall, u"other"_s, u"李四"_s) << true << u"李四撤回了一条消息"_s << u"李四撤回了一条消息"_s;
    QTest::newRow("member's recall, group, no nickname")
        << message(recall) << true << u"对方撤回了一条消息"_s << u"对方撤回了一条消息"_s;
    QTest::newRow("member's recall, group, empty nickname")
        << message(recall, u"other"_s, u""_s) << true << u"对方撤回了一条消息"_s << u"对方撤回了一条消息"_s;

    // Other system texts in groups get the sender prefix.
    QTest::newRow("system text, group") << message(R"({"type": "system", "text": "张三加入了群聊"})", u"other"_s,
                                                   u"张三"_s)
                                        << true << u"张三加入了群聊"_s << u"张三: 张三加入了群聊"_s;
    // A system message without a string text previews as empty here, while messageContentPreview
    // gives the unknown label. QString() equals any empty string, so null and empty are not told
    // apart.
    QTest::newRow("system without text") << message(R"({"type": "system"})") << false << QString() << QString();
    QTest::newRow("system text not a text")
        << message(R"({"type": "system", "text": 5})") << false << QString() << QString();

    // The prefix belongs to groups: the viewer's own message gets 我, and the same message
    // one-to-one gets nothing.
    QTest::newRow("own image, group") << message(R"({"type": "image"})", kMe) << true << u"[图片]"_s << u"我: [图片]"_s;
    QTest::newRow("own image, one-to-one")
        << message(R"({"type": "image"})", kMe) << false << u"[图片]"_s << u"[图片]"_s;
    QTest::newRow("member's text, group") << message(R"({"type": "text", "text": "在吗"})", u"other"_s, u"王五"_s)
                                          << true << u"在吗"_s << u"王五: 在吗"_s;
    // Without a nickname the prefix is dropped; it does not fall back to 对方 as a recall does.
    QTest::newRow("member's text, no nickname") << message(R"({"text": "在吗"})") << true << u"在吗"_s << u"在吗"_s;
    QTest::newRow("peer's text, one-to-one")
        << message(R"({"text": "在吗"})", u"other"_s, u"王五"_s) << false << u"在吗"_s << u"在吗"_s;

    // For call signals, callType and duration are read from the content and give the same wording
    // as the callPreview rows.
    QTest::newRow("call signal, 65 s video")
        << message(R"({"type": "callHangup", "callType": "video", "duration": 65})") << false
        << u"[通话] 视频通话 1:05"_s << u"[通话] 视频通话 1:05"_s;
    QTest::newRow("call signal without callType is voice")
        << message(R"({"type": "callHangup", "duration": 3600})", kMe) << true << u"[通话] 语音通话 60:00"_s
        << u"我: [通话] 语音通话 60:00"_s;
    QTest::newRow("call signal, duration 0") << message(R"({"type": "callHangup", "callType": "video",
                                                            "duration": 0})")
                                             << false << u"[通话] 视频通话结束"_s << u"[通话] 视频通话结束"_s;
    // A number with a zero fraction counts as whole. By contrast, 65.5 below is dropped, not
    // rounded, and so gives the "ended" text.
    QTest::newRow("call signal, duration 65.0 is whole")
        << message(R"({"type": "callHangup", "duration": 65.0})") << false << u"[通话] 语音通话 1:05"_s
        << u"[通话] 语音通话 1:05"_s;
    // Malformed call fields count as absent; the row still shows.
    QTest::newRow("fractional duration") << message(R"({"type": "callHangup", "callType": "video",
                                                        "duration": 65.5})")
                                         << false << u"[通话] 视频通话结束"_s << u"[通话] 视频通话结束"_s;
    QTest::newRow("duration a text") << message(R"({"type": "callHangup", "callType": "video", "duration": "65"})")
                                     << false << u"[通话] 视频通话结束"_s << u"[通话] 视频通话结束"_s;
    QTest::newRow("callType not a text") << message(R"({"type": "callInvite", "callType": 1})") << false
                                         << u"[通话] 语音通话邀请"_s << u"[通话] 语音通话邀请"_s;
    QTest::newRow("heartbeat") << message(R"({"type": "callHeartbeat", "callType": "voice"})") << false
                               << u"[通话] 语音通话"_s << u"[通话] 语音通话"_s;
    // The type "call" keeps its fixed label; callSubType does not turn it into an invite.
    QTest::newRow("call record message") << message(R"({"type": "call", "callSubType": "callInvite"})") << false
                                         << u"[通话记录]"_s << u"[通话记录]"_s;
    QTest::newRow("unknown kind") << message(R"({"type": "vote"})", u"other"_s, u"王五"_s) << true << u"[未知消息]"_s
                                  << u"王五: [未知消息]"_s;
}

void TestMessagePreview::conversationPreview()
{
    QFETCH(MessageModel, message);
    QFETCH(bool, isGroup);
    QFETCH(QString, preview);
    QFETCH(QString, previewWithPrefix);

    QCOMPARE(conversationMessagePreview(message, kMe, isGroup), preview);
    QCOMPARE(conversationPreviewWithPrefix(message, kMe, isGroup), previewWithPrefix);
}

void TestMessagePreview::messageBody_data()
{
    QTest::addColumn<std::optional<QString>>("sender");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("body");

    // Prefix and text are handled independently: a missing or empty sender drops the prefix, and
    // an empty text is replaced by the general notice, as the last row shows with a sender
    // present.
    QTest::newRow("sender and text") << std::optional(u"张三"_s) << u"在吗"_s << u"张三: 在吗"_s;
    QTest::newRow("no sender, empty text") << std::optional<QString>() << QString() << u"您收到了一条新消息"_s;
    // This optional holds an empty string, unlike the empty optional above, yet both drop the
    // prefix.
    QTest::newRow("empty sender, text") << std::optional(QString()) << u"在吗"_s << u"在吗"_s;
    QTest::newRow("sender, empty text") << std::optional(u"张三"_s) << QString() << u"张三: 您收到了一条新消息"_s;
}

void TestMessagePreview::messageBody()
{
    QFETCH(std::optional<QString>, sender);
    QFETCH(QString, text);
    QFETCH(QString, body);

    QCOMPARE(buildMessageBody(sender, text), body);
}

void TestMessagePreview::callInviteBody_data()
{
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("callType");
    QTest::addColumn<bool>("multiParty");
    QTest::addColumn<QString>("body");

    QTest::newRow("one-to-one voice") << u"张三"_s << u"voice"_s << false << u"张三: 邀请您进行语音通话"_s;
    QTest::newRow("one-to-one video") << u"张三"_s << u"video"_s << false << u"张三: 邀请您进行视频通话"_s;
    // An empty caller is replaced by 未知用户, whereas buildMessageBody leaves the prefix out. The
    // multi-party flag adds 多人 before the call type.
    QTest::newRow("multi-party video, no name")
        << QString() << u"video"_s << true << u"未知用户: 邀请您进行多人视频通话"_s;
    QTest::newRow("multi-party, other type is voice")
        << u"李四"_s << u"audio"_s << true << u"李四: 邀请您进行多人语音通话"_s;
}

void TestMessagePreview::callInviteBody()
{
    QFETCH(QString, caller);
    QFETCH(QString, callType);
    QFETCH(bool, multiParty);
    QFETCH(QString, body);

    QCOMPARE(buildCallInviteBody(caller, callType, multiParty), body);
}

// Q_OBJECT stands in a .cpp file, so the generated .moc must be included after the class, under a
// name that follows this file's name.
BREVANT_TEST_GUILESS_MAIN(TestMessagePreview)
#include "tst_message_preview.moc"
