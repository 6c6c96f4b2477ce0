#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QVariantMap>

#include <optional>

// One request to the freedesktop desktop portal. A portal call answers at
// once with the path of a Request object; the outcome follows later as that
// object's Response signal, which must be listened for before the call is
// made. The path is known beforehand from the call's "handle_token".
class PortalRequest : public QObject
{
    Q_OBJECT

public:
    static constexpr auto kService = "org.freedesktop.portal.Desktop";
    static constexpr auto kInterface = "org.freedesktop.portal.Request";

    // 0: the user went on; 1: the user cancelled; 2: the request ended another way.
    struct Response
    {
        uint code = 2;
        QVariantMap results;
    };

    explicit PortalRequest(const QDBusConnection &bus, QObject *parent = nullptr);
    ~PortalRequest() override;

    // A fresh value for a call's "handle_token" option.
    static QString newHandleToken();
    // The path of the Request object the portal makes for `token` on `bus`.
    static QString handlePath(const QDBusConnection &bus, const QString &token);

    // Listens for the Response at `path` (only from the portal itself),
    // instead of a path followed before. False when the bus refuses.
    bool follow(const QString &path);

    // The Response, or none when the portal left the bus before it sent one.
    QCoro::Task<std::optional<Response>> response();

signals:
    void ended();

private slots:
    void onResponse(uint code, const QVariantMap &results);
    void onPortalLeft();

private:
    void unfollow();

    QDBusConnection m_bus;
    QDBusServiceWatcher m_portalWatcher;
    QString m_path;
    bool m_ended = false;
    std::optional<Response> m_response;
};
