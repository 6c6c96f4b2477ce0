/*
 * Turns a video's duration, size and transfer flags into its label, badge and tap action, keeping
 * no state, so equal inputs give equal answers.
 */
#include "features/chat/widgets/message_types/video_message_texts.h"

#include "features/chat/widgets/message_types/file_message_texts.h"

#include <QJSEngine>

#include <cmath>

using namespace Qt::StringLiterals;

VideoMessageTexts::VideoMessageTexts()
{
    // The instance is a function-local static; without this the QML engine could take ownership
    // and delete it.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

VideoMessageTexts *VideoMessageTexts::create(QQmlEngine *, QJSEngine *)
{
    static VideoMessageTexts texts;
    return &texts;
}

QString VideoMessageTexts::durationText(double seconds)
{
    // NaN and infinity have no usable rounding and become 0, as do negatives. 59.6 rounds to 60
    // before the split, giving "1:00" and not "0:60".
    const qint64 whole = std::isfinite(seconds) ? qMax<qint64>(std::llround(seconds), 0) : 0;
    return QString::number(whole / 60) + u':' + u"%1"_s.arg(whole % 60, 2, 10, QChar(u'0'));
}

QString VideoMessageTexts::sizeText(std::optional<qint64> bytes)
{
    if (!bytes || *bytes <= 0) return {};
    return FileMessageTexts::musicSizeText(bytes);
}

QString VideoMessageTexts::label(double durationSeconds, std::optional<qint64> bytes)
{
    // Written as a negated comparison so that NaN also gives no label.
    if (!(durationSeconds > 0) || !bytes || *bytes <= 0) return {};
    return durationText(durationSeconds) + u" · "_s + sizeText(bytes);
}

VideoMessageTexts::Badge VideoMessageTexts::badge(bool uploading, bool downloading, bool checking, bool cached)
{
    if (uploading || downloading) return Badge::None;
    if (checking) return Badge::Checking;
    return cached ? Badge::Play : Badge::Download;
}

VideoMessageTexts::TapAction VideoMessageTexts::tapAction(bool uploading, bool downloading, bool checking, bool cached)
{
    if (uploading) return TapAction::Nothing;
    // Tested before downloading and checking, so a cached video opens even while either flag is
    // set; badge() ranks them the other way round.
    if (cached) return TapAction::Open;
    if (downloading || checking) return TapAction::Nothing;
    return TapAction::Download;
}

QString VideoMessageTexts::badgeName(Badge badge)
{
    switch (badge) {
    case Badge::None:
        return {};
    case Badge::Checking:
        return u"正在检查视频"_s;
    case Badge::Play:
        return u"播放视频"_s;
    case Badge::Download:
        return u"下载视频"_s;
    }
    // Reached only by a value outside the enum.
    return {};
}

QString VideoMessageTexts::labelOf(double durationSeconds, const QVariant &fileSize) const
{
    return label(durationSeconds, FileMessageTexts::sizeOf(fileSize));
}
