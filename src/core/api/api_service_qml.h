#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ApiService;
class QJSEngine;
class QQmlEngine;

// What pages written in QML call on the REST client:
//     ApiService.updateHost(host, useHttps)
class ApiServiceQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ApiService)
    QML_SINGLETON

public:
    static ApiServiceQml &instance();
    static ApiServiceQml *create(QQmlEngine *, QJSEngine *);

    // The REST client the calls go to; none means ApiService::instance().
    void setApiService(ApiService *api);

    // Applies a server address: stored, and the REST client rebuilt for it;
    // false (and nothing changed) for an empty host.
    Q_INVOKABLE bool updateHost(const QString &host, bool useHttps);

private:
    ApiServiceQml();

    ApiService &api() const;

    QPointer<ApiService> m_api;
};
