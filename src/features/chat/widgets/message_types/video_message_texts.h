#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <optional>

class QJSEngine;
class QQmlEngine;

// The rules of the video message view: its duration and size label, the
// badge over the thumbnail, what a tap does, and the badge's accessible name.
class VideoMessageTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum class Badge { None, Checking, Play, Download };
    Q_ENUM(Badge)
    enum class TapAction { Nothing, Open, Download };
    Q_ENUM(TapAction)

    static VideoMessageTexts *create(QQmlEngine *, QJSEngine *);

    // Rounded seconds as minutes, ":" and two-digit seconds; minutes unpadded ("0:05", "75:00").
    static QString durationText(double seconds);
    // Empty for none and for 0 or less, then B, KB and MB.
    static QString sizeText(std::optional<qint64> bytes);
    // The duration, " · " and the size; empty unless both are above 0.
    static QString label(double durationSeconds, std::optional<qint64> bytes);
    // Nothing over an upload or a download, a spinner while checking, then play or download.
    static Badge badge(bool uploading, bool downloading, bool checking, bool cached);
    // Uploads take no taps; a cached video opens; an uncached one offers the
    // download unless it is being checked or downloaded.
    static TapAction tapAction(bool uploading, bool downloading, bool checking, bool cached);
    // What the badge does, for assistive technology; empty without a badge.
    static QString badgeName(Badge badge);

    // The same for views; a size that is not a number counts as none.
    Q_INVOKABLE QString labelOf(double durationSeconds, const QVariant &fileSize) const;
    Q_INVOKABLE VideoMessageTexts::Badge badgeOf(bool uploading, bool downloading, bool checking, bool cached) const
    {
        return badge(uploading, downloading, checking, cached);
    }
    Q_INVOKABLE QString badgeNameOf(VideoMessageTexts::Badge shown) const { return badgeName(shown); }

private:
    VideoMessageTexts();
};
