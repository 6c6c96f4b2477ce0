#include "core/services/client_config_service.h"

#include "core/api/api_service.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"

#include <QJSEngine>
#include <QJsonObject>
#include <QPointer>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {
const auto kClientConfigServiceTag = u"ClientConfigService"_s;
const auto kClientConfigPath = u"user/clientConfig"_s;
// A missed fetch is repeated when the sign-in page opens; retrying here would only delay start-up.
constexpr int kMaxRetries = 0;
constexpr int kSuccessCode = 200;
} // namespace

ClientConfigService::ClientConfigService(ApiService &api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
}

ClientConfigService::~ClientConfigService() = default;

ClientConfigService &ClientConfigService::instance()
{
    static ClientConfigService service(ApiService::instance());
    return service;
}

ClientConfigService *ClientConfigService::create(QQmlEngine *, QJSEngine *)
{
    ClientConfigService *service = &instance();
    QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
    return service;
}

QCoro::Task<> ClientConfigService::load()
{
    if (m_loading) co_return;
    // A fresh profile has no server to ask yet: the defaults stay until an
    // address is saved and the next load (the sign-in page's, or the next
    // start's) fetches them.
    if (m_api.host().isEmpty()) co_return;
    m_loading = true;

    QPointer self(this);
    std::optional<ClientConfig> loaded;
    QString failure;
    try {
        QString path = kClientConfigPath;
        QUrlQuery query;
        const HttpResponse response = co_await m_api.get(std::move(path), std::move(query), kMaxRetries);
        const QJsonObject body = response.data.toObject();
        const QJsonValue code = body.value("code"_L1);
        const QJsonValue data = body.value("data"_L1);
        // Any other reply (another code, no settings object) leaves the settings as they are.
        if (response.data.isObject() && code.isDouble() && code.toDouble() == kSuccessCode && data.isObject())
            loaded = ClientConfig::fromJson(data.toObject());
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self) co_return;
    m_loading = false;

    if (!failure.isNull()) {
        Logger::warning(u"拉取客户端配置失败: "_s + failure, kClientConfigServiceTag);
        co_return;
    }
    if (!loaded) co_return;
    m_config = std::move(*loaded);
    Logger::info(u"客户端配置已更新: siteName=%1, allowRegister=%2"_s.arg(
                     m_config.siteName, m_config.allowRegister ? u"true"_s : u"false"_s),
                 kClientConfigServiceTag);
    emit configChanged();
}
