#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class ApiService;
class QJSEngine;
class QQmlEngine;
struct MessageModel;

// What a message bubble draws for a message: the kind of its content and the
// inputs of the kind's view, read once from the content with each key's
// default, so that the views never read the content map themselves (the note
// and chat-record cards excepted: they are handed the whole content).
class MessageContentDispatch : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static MessageContentDispatch *create(QQmlEngine *, QJSEngine *);

    // What the bubble reads of the message's sender and row.
    struct Row
    {
        bool isOwn = false;
        // The conversation shows who wrote what (a group with names on).
        bool showNickname = false;
        // The sender's name as the member list knows it; empty when unknown.
        QString senderNickname;
    };

    // The view inputs of `message` for its kind: always "kind" (the kind the
    // row is drawn as; "unknown" for a kind no view knows); then by kind:
    // text: text, maxLength, expandable, withMenu; unknown: text, maxLength;
    // image: path, url, thumbnail, bytes, menuPath; video: thumbnail, duration,
    // fileSize, url, path, isUploading, messageId, menuPath; file: path,
    // fileName, fileSize, fromCloudDrive, unavailable, url; audio: path, url,
    // duration, fileName; music: fileName, duration, fileSize, path, url;
    // user: user (a UserModel); location: name, address; call: callType,
    // signalType, duration, line; note and chatRecord: content; system: text,
    // recalledText (only when it may be edited again). A size that is absent
    // is an undefined value.
    static QVariantMap viewInputs(const MessageModel &message, const Row &row, const ApiService &api);
    Q_INVOKABLE QVariantMap inputsFor(const QVariant &message, bool isOwn, bool showNickname,
                                      const QString &senderNickname) const;

    // The line of a call record: the same words the conversation list uses.
    Q_INVOKABLE QString callLine(const QString &callType, const QString &signalType, const QVariant &duration) const;

    // The text of a recall notice by who recalled and whether names are shown.
    static QString recallNoticeText(const MessageModel &message, const Row &row);

    // The gallery over `source` (newest first, as the store keeps a
    // conversation) at `message`: oldest first, only pictures, videos and
    // music; the index of `message` among them, 0 when it is not there.
    // None when no message remains.
    struct Gallery
    {
        QList<MessageModel> messages;
        int initialIndex = 0;
    };
    static std::optional<Gallery> galleryFor(const QList<MessageModel> &source, const QString &messageId);

    // The note a note card opens: its "noteId" when that is a non-empty text.
    static std::optional<QString> noteIdOf(const QJsonObject &content);
    // Whether a location card opens its place: "lat" and "lng" are both
    // numbers and make a valid point.
    static bool opensLocation(const QJsonObject &content);

private:
    MessageContentDispatch();
};
