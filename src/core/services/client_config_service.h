#pragma once

#include "core/models/client_config.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class ApiService;
class QJSEngine;
class QQmlEngine;

// The site-wide settings the server gives every client, fetched at start-up
// and again when the sign-in page opens. Until the first successful fetch the
// built-in defaults apply; a failed fetch keeps what was there. Nothing is
// stored on disk.
class ClientConfigService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(ClientConfig config READ config NOTIFY configChanged)

public:
    explicit ClientConfigService(ApiService &api, QObject *parent = nullptr);
    ~ClientConfigService() override;

    // The process instance, over ApiService::instance().
    static ClientConfigService &instance();
    // The process instance for QML; C++ keeps ownership.
    static ClientConfigService *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    const ClientConfig &config() const { return m_config; }
    bool isLoading() const { return m_loading; }

    // Fetches the settings once and publishes them. Never throws. A call made
    // while a fetch runs returns at once: that fetch's result is published.
    // Without a server address nothing is asked and the settings stay as they are.
    QCoro::Task<> load();

signals:
    // After every successful fetch, also when nothing changed.
    void configChanged();

private:
    ApiService &m_api;
    ClientConfig m_config;
    bool m_loading = false;
};
