#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The texts of the location, note and chat-record cards. They read contents
// written by other clients, so a key of an unexpected type counts as missing.
class CardMessageTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Chat-record lines drawn on the card; the rest is in the record's page.
    static constexpr int kChatRecordLines = 4;

    static CardMessageTexts *create(QQmlEngine *, QJSEngine *);

    // The trimmed name, else the trimmed address, else "位置".
    Q_INVOKABLE static QString locationTitle(const QString &name, const QString &address);
    // The trimmed address (also when it is the title); empty for none.
    Q_INVOKABLE static QString locationSubtitle(const QString &address);

    // "title", else "无标题".
    Q_INVOKABLE static QString noteTitle(const QJsonObject &content);
    // "preview", else empty.
    Q_INVOKABLE static QString notePreview(const QJsonObject &content);
    // "<n> 个媒体文件" for a "mediaCount" above 0, else empty (no media row).
    Q_INVOKABLE static QString noteMediaText(const QJsonObject &content);

    // "title" as text, else "聊天记录".
    Q_INVOKABLE static QString chatRecordTitle(const QJsonObject &content);
    // The first entries' "<nickname>: <summary>" lines, the summary alone for an entry without a nickname.
    Q_INVOKABLE static QStringList chatRecordLines(const QJsonObject &content);
    // "共 <count> 条聊天记录": "count", else the number of entries read.
    Q_INVOKABLE static QString chatRecordCountText(const QJsonObject &content);

private:
    CardMessageTexts();
};
