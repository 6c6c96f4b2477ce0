/*
 * Runs the entries of a chat menu as coroutines over the app's navigator, providers and QR
 * service. select() empties the navigator first, then starts one coroutine or pushes one page and
 * returns without waiting for the outcome. The group chat path goes from the contact list to a
 * picker page, from the picked users to their ids, and from the conversation the chat store
 * returns to the chat page. Since the item, its window or the chat store may go away during a
 * wait, each coroutine checks them again after a co_await before it touches them.
 */
#include "shared/widgets/chat_menu_controller.h"

#include "core/models/contact_model.h"
#include "core/models/user_model.h"
#include "core/navigation/custom_navigator.h"
#include "core/providers/app_providers.h"
#include "core/routes/app_routes.h"
#include "core/utils/logger.h"
#include "core/utils/qr_code_service.h"
#include "features/auth/auth_provider.h"
#include "features/chat/chat_provider.h"
#include "features/contacts/contact_provider.h"
#include "shared/utils/qml_user_list.h"

#include <QPointer>
#include <QVariantList>

using namespace Qt::StringLiterals;

namespace {
const auto kChatMenuTag = u"ChatMenuButton"_s;

// Returns the static pointer by reference, so the setter assigns through the same call that
// scanPicture() reads. Null selects the real service.
QRCodeService *&testQRCodeService()
{
    static QRCodeService *service = nullptr;
    return service;
}

// The empty callback discards the page's result. The task is moved in because a QCoro task can't
// be copied.
void fireAndForget(QCoro::Task<QVariant> push, QObject *context)
{
    QCoro::connect(std::move(push), context, [](const QVariant &) {});
}
} // namespace

ChatMenuController::ChatMenuController(QQuickItem *parent)
    : QQuickItem(parent)
{
}

ChatMenuController::~ChatMenuController() = default;

QUrl ChatMenuController::memberSelectPageUrl()
{
    return QUrl(u"qrc:/Brevant/features/chat/MemberSelectPage.qml"_s);
}

// A value that matches no entry still empties the navigator, then does nothing more.
void ChatMenuController::select(const QString &value)
{
    // Back at the first page: in the wide layout the detail panel holds one page at a time.
    CustomNavigator::of().popAll();
    if (value == QLatin1StringView(kGroupChat)) {
        QCoro::connect(startGroupChat(), this, [] {});
    } else if (value == QLatin1StringView(kAddFriend)) {
        fireAndForget(CustomNavigator::of().pushNamed(AppRoutes::addFriend()), this);
    } else if (value == QLatin1StringView(kScan)) {
        QCoro::connect(scanPicture(), this, [] {});
    }
}

void ChatMenuController::setQRCodeServiceForTesting(QRCodeService *service)
{
    testQRCodeService() = service;
}

QCoro::Task<> ChatMenuController::scanPicture()
{
    // Taken before the first wait: afterwards `this` may dangle, and only this guarded pointer can
    // tell.
    const QPointer self(this);
    QRCodeService &qr = testQRCodeService() ? *testQRCodeService() : QRCodeService::instance();
    // No picture, or one without a code (the service has said so): nothing more.
    const std::optional<QString> text = co_await qr.pickImageForQRCode(this);
    if (!self || !text) co_return;
    co_await qr.handleQRCode(this, *text);
}

QCoro::Task<> ChatMenuController::startGroupChat()
{
    const QPointer self(this);
    Logger::info(u"点击发起群聊"_s, kChatMenuTag);

    // Without providers or contacts the candidate list stays empty, and the picker still opens
    // with its empty text.
    AppProviders *providers = AppProviders::of(this);
    const AuthProvider *auth = providers ? providers->auth() : nullptr;
    const ContactProvider *contacts = providers ? providers->contacts() : nullptr;
    const QString currentUserId = auth && auth->currentUser() ? auth->currentUser()->objectId : QString();
    QVariantList candidates;
    QVariantMap remarkNames;
    if (contacts) {
        for (const ContactModel &contact : contacts->contacts()) {
            // The signed-in user is not offered as a member. With nobody signed in the id is
            // empty, so only a contact with an empty id is skipped.
            if (contact.user.objectId == currentUserId) continue;
            candidates.append(QVariant::fromValue(contact.user));
            // Keyed by the same objectId the candidate carries, so the page can match a remark
            // name to its member.
            remarkNames.insert(contact.user.objectId, contact.remarkName);
        }
    }

    QVariantMap pageProperties;
    pageProperties.insert(u"members"_s, candidates);
    pageProperties.insert(u"title"_s, u"选择成员"_s);
    pageProperties.insert(u"emptyText"_s, u"暂无联系人"_s);
    pageProperties.insert(u"confirmText"_s, u"确定"_s);
    pageProperties.insert(u"remarkNames"_s, remarkNames);
    const QVariant picked = co_await CustomNavigator::of().push(QVariant(memberSelectPageUrl()), pageProperties);
    // A list of UserModel values; none for a page left by back.
    const QList<UserModel> chosen = QmlUserList::fromQml(picked);
    // `self` is tested before isMounted() is called through it; the other way round would
    // dereference a null pointer once the item is gone.
    if (chosen.isEmpty() || !self || !self->isMounted()) {
        Logger::info(u"未选择成员或context已销毁"_s, kChatMenuTag);
        co_return;
    }

    Logger::info(u"开始创建群聊"_s, kChatMenuTag);
    QStringList ids;
    // Users without an id are dropped; if that leaves none, no group is requested.
    for (const UserModel &user : chosen)
        if (!user.objectId.isEmpty()) ids.append(user.objectId);
    if (ids.isEmpty()) co_return;

    // Looked up again: the registry of the view tree may have changed during the pick.
    providers = AppProviders::of(this);
    // Guarded, because the store is used again after the request below and may be destroyed while
    // it runs.
    const QPointer<ChatProvider> chat = providers ? providers->chat() : nullptr;
    if (!chat) {
        Logger::warning(u"会话为空或context已销毁"_s, kChatMenuTag);
        co_return;
    }
    const std::optional<ConversationModel> conversation = co_await chat->createGroupConversation(ids);
    Logger::info(u"创建群聊返回: "_s + (conversation ? conversation->objectId : u"null"_s), kChatMenuTag);

    if (!conversation || !self || !self->isMounted() || !chat) {
        Logger::info(u"会话为空或context已销毁"_s, kChatMenuTag);
        co_return;
    }
    Logger::info(u"设置群聊为选中状态"_s, kChatMenuTag);
    // Set before the push, so the store already has the new group as current when the chat page is
    // opened.
    chat->setCurrentConversation(*conversation);
    Logger::info(u"跳转到聊天页面"_s, kChatMenuTag);
    fireAndForget(CustomNavigator::of().pushNamed(AppRoutes::chat(), QVariant::fromValue(*conversation)), this);
}

bool ChatMenuController::isMounted() const
{
    // An item can outlive its place in a scene: window() is null once it is taken out, while a
    // QPointer to it still holds.
    return window() != nullptr;
}
