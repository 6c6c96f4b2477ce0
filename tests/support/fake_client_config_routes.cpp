/*
 * Answers one GET path with a single stored reply, which the setters replace between requests.
 */
#include "fake_client_config_routes.h"

#include "fake_brevant_server.h"

#include <QBuffer>
#include <QImage>
#include <QJsonObject>
#include <QPointer>

using namespace Qt::StringLiterals;

FakeClientConfigRoutes::FakeClientConfigRoutes(FakeBrevantServer &server, QObject *parent)
    : QObject(parent)
    , m_server(server)
    , m_reply(FakeResponse::envelope(200, u"success"_s, QJsonObject()))
{
    // The guarded pointer is null once this object is gone; a handler the server still holds then
    // answers 404.
    m_server.on(u"GET"_s, QString::fromLatin1(kPath), [self = QPointer(this)](const FakeRequest &) {
        if (!self) return FakeResponse::json(QJsonObject(), 404);
        return self->m_reply;
    });
}

FakeClientConfigRoutes::~FakeClientConfigRoutes() = default;

void FakeClientConfigRoutes::setConfig(const QJsonValue &config)
{
    // The delay is part of the reply, so a new configuration has to carry it over from the old
    // one.
    const auto delay = m_reply.delay;
    m_reply = FakeResponse::envelope(200, u"success"_s, config);
    m_reply.delay = delay;
}

void FakeClientConfigRoutes::setReply(const FakeResponse &reply)
{
    // Replaces the delay too: setDelay has to come after this call to count.
    m_reply = reply;
}

int FakeClientConfigRoutes::requestCount() const
{
    return int(m_server.requestsTo(QString::fromLatin1(kPath)).size());
}

FakeResponse FakeClientConfigRoutes::png(const QImage &image)
{
    FakeResponse response;
    // Writes straight into the body of the response.
    QBuffer buffer(&response.body);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    response.headers.emplaceBack("Content-Type", "image/png");
    return response;
}
