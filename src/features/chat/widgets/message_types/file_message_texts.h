#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <optional>

class QJSEngine;
class QQmlEngine;

// The texts of the file, music and voice message views: sizes, times, the
// shown file name, its extension and the file's state word, and the line
// icons the file card draws for an extension's icon name.
class FileMessageTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static FileMessageTexts *create(QQmlEngine *, QJSEngine *);

    // The file card's size: "0 KB" for none and below 1, then B, KB and MB.
    static QString fileSizeText(std::optional<qint64> bytes);
    // The music card's size: empty for none, "0 B" for 0, then B, KB and MB.
    static QString musicSizeText(std::optional<qint64> bytes);
    // Whole seconds as "mm:ss"; minutes go past 99 ("100:00").
    static QString durationText(qint64 seconds);
    // `fileName` unless empty, else what follows the last "/" of `path`.
    static QString displayFileName(const QString &fileName, const QString &path);
    // From the last "." of the name on, lower-cased; empty without a ".".
    static QString fileExtension(const QString &displayName);
    // Empty while downloading or checking, then "已下载" or "未下载".
    static QString fileStateWord(bool downloading, bool checking, bool cached);
    // The card's second line: the size, " • " and the state word.
    static QString fileSubtitle(const QString &sizeText, const QString &stateWord);
    // The duration, " • " and the music size.
    static QString musicSubtitle(qint64 durationSeconds, std::optional<qint64> bytes);
    // Path data on a 24-unit grid for an icon name of the extension table;
    // the generic file's for a name it does not know.
    static QString iconPath(const QString &iconName);

    // The same for views; a size that is not a number counts as none.
    Q_INVOKABLE QString musicSubtitleOf(int durationSeconds, const QVariant &fileSize) const;
    Q_INVOKABLE QString durationTextOf(int seconds) const { return durationText(seconds); }
    Q_INVOKABLE QString iconPathOf(const QString &iconName) const { return iconPath(iconName); }

    // A content's size: none unless it is a number.
    static std::optional<qint64> sizeOf(const QVariant &value);

private:
    FileMessageTexts();
};
