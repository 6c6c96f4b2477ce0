/*
 * Words a call record for the chat. line() turns the loosely typed duration from QML into an
 * optional number of seconds, and text() picks the phrase, using formatDuration() only for a
 * hang-up with talk time.
 */
#include "features/webrtc/call_record_text.h"

using namespace Qt::StringLiterals;

QString CallRecordText::text(const QString &callType, const QString &type, bool isMine,
                             std::optional<qint64> durationSeconds)
{
    const bool video = callType == "video"_L1;
    const QString kind = video ? u"视频"_s : u"语音"_s;
    if (type == "callInvite"_L1) return isMine ? u"发起了"_s + kind + u"通话"_s : u"邀请你进行"_s + kind + u"通话"_s;
    if (type == "callReject"_L1) return isMine ? u"你拒绝了通话"_s : u"对方拒绝了通话"_s;
    if (type == "callCancel"_L1) return isMine ? u"你取消了通话"_s : u"对方取消了通话"_s;
    if (type == "callHangup"_L1) {
        if (durationSeconds && *durationSeconds > 0) return u"通话结束 "_s + formatDuration(*durationSeconds);
        return u"通话结束"_s;
    }
    if (type == "callBusy"_L1) return u"对方正忙"_s;
    if (type == "callNoAnswer"_L1) return isMine ? u"对方未接听"_s : u"未接听"_s;
    // callAccept, callRinging, the client's own "call" records, and any kind
    // this client does not know.
    return video ? u"视频通话"_s : u"语音通话"_s;
}

QString CallRecordText::formatDuration(qint64 seconds)
{
    // 125 seconds give 125 / 60 = 2 and 125 % 60 = 5, padded to "2:05"; there is no hours part.
    return u"%1:%2"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0'));
}

QString CallRecordText::line(const QString &callType, const QString &type, bool isMine, const QVariant &duration) const
{
    bool whole = false;
    // `whole` stays false for undefined, null or a value that does not convert; text() then gets
    // no duration and a hang-up shows no time.
    const qint64 seconds = duration.isValid() && !duration.isNull() ? duration.toLongLong(&whole) : 0;
    return text(callType, type, isMine, whole ? std::optional<qint64>(seconds) : std::nullopt);
}
