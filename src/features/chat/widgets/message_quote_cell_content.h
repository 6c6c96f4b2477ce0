#pragma once

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <optional>

struct MessageModel;

// What a quote card shows of the quoted message, read once from it: who sent
// it and when, the kind of its content and the inputs of the kind's preview
// (picture, voice, file or one summary line). Placed in the card, it knows
// the signed-in user from the providers of its window.
class MessageQuoteCellContent : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The quoted message (a MessageModel value).
    Q_PROPERTY(QVariant message READ message WRITE setMessage NOTIFY messageChanged)

    Q_PROPERTY(QString kind READ kind NOTIFY messageChanged)
    Q_PROPERTY(QString senderName READ senderName NOTIFY messageChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY messageChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY messageChanged)
    // Pictures and videos: a local path only for the user's own message.
    Q_PROPERTY(QString imagePath READ imagePath NOTIFY messageChanged)
    Q_PROPERTY(QString url READ url NOTIFY messageChanged)
    Q_PROPERTY(QString thumbnail READ thumbnail NOTIFY messageChanged)
    Q_PROPERTY(QVariant bytes READ bytes NOTIFY messageChanged)
    // Voice messages.
    Q_PROPERTY(QString audioPath READ audioPath NOTIFY messageChanged)
    Q_PROPERTY(int duration READ duration NOTIFY messageChanged)
    Q_PROPERTY(QString audioName READ audioName NOTIFY messageChanged)
    // Files: where the file is (its path, else its URL; empty for none), its
    // name, size (undefined for none), size text, extension and look.
    Q_PROPERTY(QString fileSource READ fileSource NOTIFY messageChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY messageChanged)
    Q_PROPERTY(QVariant fileSize READ fileSize NOTIFY messageChanged)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY messageChanged)
    Q_PROPERTY(QString extension READ extension NOTIFY messageChanged)
    Q_PROPERTY(QString iconPath READ iconPath NOTIFY messageChanged)
    Q_PROPERTY(QColor iconColor READ iconColor NOTIFY messageChanged)

public:
    explicit MessageQuoteCellContent(QQuickItem *parent = nullptr);

    QVariant message() const { return m_message; }
    void setMessage(const QVariant &message);

    QString kind() const;
    QString senderName() const;
    QString timeText() const;
    QString summary() const;
    QString imagePath() const;
    QString url() const { return text(u"url"); }
    QString thumbnail() const { return text(u"thumbnail"); }
    QVariant bytes() const;
    QString audioPath() const { return text(u"path"); }
    int duration() const;
    QString audioName() const;
    QString fileSource() const;
    QString fileName() const { return fileNameOf(m_content); }
    QVariant fileSize() const;
    QString sizeText() const { return sizeTextOf(sizeOf(m_content.value(u"fileSize"))); }
    QString extension() const { return extensionOf(fileName()); }
    QString iconPath() const;
    QColor iconColor() const;

    // The file preview's second line: the size text and the state word
    // (none while downloading or checking), each only when not empty.
    Q_INVOKABLE QString fileSubtitle(bool downloading, bool checking, bool cached) const;

    // "我" for the signed-in user's own message, else its nickname, else "对方".
    static QString senderNameOf(const MessageModel &message, const QString &currentUserId);
    // "fileName" unless blank, else the last part of "path" (or of "url"
    // without a path), else "文件".
    static QString fileNameOf(const QJsonObject &content);
    // From the last "." on, lower-cased; empty without a "." or with one at the end.
    static QString extensionOf(const QString &fileName);
    // A whole number of bytes: a real one cut, anything but a number none.
    static std::optional<qint64> sizeOf(const QJsonValue &value);
    // Empty for none and 0 or less, then B, KB and MB with one decimal.
    static QString sizeTextOf(std::optional<qint64> bytes);

signals:
    void messageChanged();

private:
    QString text(QStringView key) const;
    bool quotedIsOwn() const;
    QString currentUserId() const;

    QVariant m_message;
    QJsonObject m_content;
};
