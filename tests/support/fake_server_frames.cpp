#include "fake_server_frames.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace FakeServerFrames {

namespace {
QJsonObject typed(const QString &type)
{
    QJsonObject frame;
    frame.insert(u"type"_s, type);
    return frame;
}

QJsonObject typed(const QString &type, const QJsonObject &data)
{
    QJsonObject frame = typed(type);
    frame.insert(u"data"_s, data);
    return frame;
}

QByteArray compact(const QJsonObject &frame)
{
    return QJsonDocument(frame).toJson(QJsonDocument::Compact);
}
} // namespace

QJsonObject pong()
{
    return typed(u"pong"_s);
}

QJsonObject kickOut()
{
    return typed(u"kickOut"_s);
}

QJsonObject passwordReset()
{
    return typed(u"passwordReset"_s);
}

QJsonObject error(const QJsonValue &code, const QString &message)
{
    QJsonObject data;
    data.insert(u"code"_s, code);
    data.insert(u"message"_s, message);
    return typed(u"error"_s, data);
}

QJsonObject messageSent(const QString &tempMessageId, const QString &messageId, const QString &conversationId)
{
    QJsonObject data;
    data.insert(u"tempMessageId"_s, tempMessageId);
    data.insert(u"objectId"_s, messageId);
    data.insert(u"conversationId"_s, conversationId);
    data.insert(u"createdAt"_s, u"2026-03-04T05:06:07.123Z"_s);
    return typed(u"messageSent"_s, data);
}

QJsonObject newMessage(const QString &messageId, const QString &conversationId, const QString &text)
{
    QJsonObject content;
    content.insert(u"type"_s, u"text"_s);
    content.insert(u"text"_s, text);
    QJsonObject data;
    data.insert(u"objectId"_s, messageId);
    data.insert(u"createdAt"_s, u"2026-03-04T05:06:07.123Z"_s);
    data.insert(u"userId"_s, u"u2002"_s);
    data.insert(u"conversationId"_s, conversationId);
    data.insert(u"content"_s, content);
    return typed(u"newMessage"_s, data);
}

QJsonObject callSignal(const QString &type, const QString &senderId, const QString &sessionId,
                       const QJsonObject &payload)
{
    QJsonObject data;
    data.insert(u"roomId"_s, u"call_"_s + sessionId);
    data.insert(u"sessionId"_s, sessionId);
    data.insert(u"senderId"_s, senderId);
    data.insert(u"targetId"_s, u"u1001"_s);
    data.insert(u"conversationId"_s, u"sc_u1001_u2002"_s);
    data.insert(u"payload"_s, payload);
    data.insert(u"timestamp"_s, qint64(1772600767089));
    return typed(type, data);
}

QString glued(const QList<QJsonObject> &frames)
{
    QByteArray text;
    for (const QJsonObject &frame : frames)
        text += compact(frame);
    return QString::fromUtf8(text);
}

QString sealedGlued(const QList<QJsonObject> &frames, const ServerCrypto::Keys &keys, qint64 timestampMs)
{
    QByteArray text;
    for (const QJsonObject &frame : frames)
        text += ServerCrypto::sealFrame(compact(frame), keys, timestampMs);
    return QString::fromUtf8(text);
}

QString tamperedEnvelope(const QJsonObject &frame, const ServerCrypto::Keys &keys, qint64 timestampMs)
{
    QJsonObject envelope = ServerCrypto::seal(compact(frame), keys, timestampMs);
    const QString otherData = ServerCrypto::encryptData(compact(frame), keys.aesKey);
    envelope.insert(u"data"_s, otherData); // signed over the first ciphertext, not this one
    return QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact));
}

} // namespace FakeServerFrames
