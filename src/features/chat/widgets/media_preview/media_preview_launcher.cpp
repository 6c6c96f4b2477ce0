#include "features/chat/widgets/media_preview/media_preview_launcher.h"

#include "core/navigation/custom_navigator.h"
#include "core/providers/app_providers.h"
#include "features/auth/auth_provider.h"
#include "core/utils/logger.h"

#include <QQuickItem>
#include <QVariantList>

using namespace Qt::StringLiterals;

namespace MediaPreviewLauncher {

QUrl pageUrl()
{
    return QUrl(u"qrc:/Brevant/features/chat/widgets/media_preview/MediaPreviewPage.qml"_s);
}

void openMessages(QQuickItem *context, const QList<MessageModel> &messages, int initialIndex)
{
    if (!context || messages.isEmpty()) return;
    QVariantList values;
    for (const MessageModel &message : messages)
        values.append(QVariant::fromValue(message));
    // The user's own pictures may be shown from their local copies.
    AppProviders *providers = AppProviders::of(context);
    const AuthProvider *auth = providers ? providers->auth() : nullptr;
    const QString currentUserId = auth && auth->currentUser() ? auth->currentUser()->objectId : QString();
    const QVariantMap properties{{u"messages"_s, values},
                                 {u"initialIndex"_s, std::clamp(initialIndex, 0, int(messages.size()) - 1)},
                                 {u"currentUserId"_s, currentUserId}};
    QCoro::connect(CustomNavigator::of().push(QVariant(pageUrl()), properties), context, [](const QVariant &) {});
}

} // namespace MediaPreviewLauncher
