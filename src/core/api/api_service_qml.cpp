/*
 * Forwards QML calls to a REST client picked on each call: the one set here while it lives, else
 * the process instance.
 */
#include "core/api/api_service_qml.h"

#include "core/api/api_service.h"

#include <QJSEngine>

ApiServiceQml::ApiServiceQml()
{
    // The engine must not delete the function-local static that create() hands it.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

ApiServiceQml &ApiServiceQml::instance()
{
    static ApiServiceQml facade;
    return facade;
}

ApiServiceQml *ApiServiceQml::create(QQmlEngine *, QJSEngine *)
{
    return &instance();
}

void ApiServiceQml::setApiService(ApiService *api)
{
    m_api = api;
}

bool ApiServiceQml::updateHost(const QString &host, bool useHttps)
{
    return api().updateHost(host, useHttps);
}

ApiService &ApiServiceQml::api() const
{
    return m_api ? *m_api : ApiService::instance();
}
