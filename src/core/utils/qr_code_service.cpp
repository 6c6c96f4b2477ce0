#include "core/utils/qr_code_service.h"

#include "core/models/contact_model.h"
#include "core/models/conversation_model.h"
#include "core/navigation/custom_navigator.h"
#include "core/providers/app_providers.h"
#include "core/routes/app_routes.h"
#include "core/utils/background_task.h"
#include "core/utils/clock.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/qr_code_result_extension.h"
#include "core/utils/qr_image_decoder.h"
#include "features/auth/auth_provider.h"
#include "features/chat/chat_provider.h"
#include "features/contacts/contact_provider.h"
#include "platform/qt_open_file_dialog.h"
#include "shared/constants/theme_extensions.h"

#include <QDebug>
#include <QQuickItem>

using namespace Qt::StringLiterals;

namespace {
const auto kQRCodeServiceTag = u"QRCodeService"_s;
const auto kQrPickerTitle = u"选择图片"_s;
// The picture formats codes are usually saved in.
const auto kQrPictureFilter = u"图片 (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"_s;

// A page closed while the handling waited has no window any more: what it
// would have shown is dropped.
bool isQrContextMounted(const QPointer<QQuickItem> &context)
{
    return context && context->window();
}

void showQrNotice(const QPointer<QQuickItem> &context, const QString &message)
{
    if (isQrContextMounted(context)) ThemeExtensions::instance().showSnackBar(context, message);
}

void showQrError(const QPointer<QQuickItem> &context, const QString &message)
{
    if (isQrContextMounted(context)) ThemeExtensions::instance().showErrorSnackBar(context, message);
}

QString textOrNull(const std::optional<QString> &value)
{
    return value ? *value : u"null"_s;
}

// The record the contact page shows for someone who is not a contact.
ContactModel strangerContact(const UserModel &user)
{
    const IsoDateTime time = IsoDateTime::fromDateTime(now());
    ContactModel contact;
    contact.objectId = user.objectId;
    contact.createdAt = time;
    contact.updatedAt = time;
    contact.user = user;
    return contact;
}

// Not a coroutine: the decoding lambda is made and handed over here, never
// as a temporary inside a co_await.
QCoro::Task<std::optional<QString>> decodeQrCodeInBackground(QString path)
{
    return runInBackground([path = std::move(path)] { return decodeQrCodeImage(path); });
}

// Opens a page; the handling does not wait for it to close.
void openQrResultPage(const CustomNavigator &navigator, const QString &routeName, const QVariant &argument)
{
    const QCoro::Task<QVariant> closed = navigator.pushNamed(routeName, argument);
}
} // namespace

QRCodeService &QRCodeService::instance()
{
    static QRCodeService service(std::make_shared<QtOpenFileDialog>());
    return service;
}

QRCodeService::QRCodeService(std::shared_ptr<OpenFileDialog> imagePicker)
    : m_imagePicker(std::move(imagePicker))
{
}

QRCodeService::~QRCodeService() = default;

QCoro::Task<std::optional<QString>> QRCodeService::pickImageForQRCode(QQuickItem *context)
{
    const QPointer<QQuickItem> page(context);
    const std::shared_ptr<OpenFileDialog> picker = m_imagePicker;
    const QStringList filters{kQrPictureFilter};
    const std::optional<QString> path = co_await picker->pickFile(kQrPickerTitle, filters);
    if (!path) co_return std::nullopt;
    std::optional<QString> text = co_await detectQRCodeInImage(*path);
    if (text) co_return text;
    showQrError(page, u"未在图片中识别到二维码"_s);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> QRCodeService::detectQRCodeInImage(QString path)
{
    try {
        co_return co_await decodeQrCodeInBackground(std::move(path));
    } catch (...) {
        qDebug().noquote() << u"QR code detection error: "_s + errorText(std::current_exception());
        co_return std::nullopt;
    }
}

QCoro::Task<bool> QRCodeService::handleQRCode(QQuickItem *context, QString text)
{
    const QRCodeResultExtension code(text);
    if (!code.isBrevantQRCode()) co_return false;

    const std::optional<QRCodeType> type = code.codeType();
    const std::optional<QString> id = code.objectId();
    const std::optional<QString> sharedUserId = code.sharedUserId();
    Logger::info(u"识别到的二维码: "_s + text + u" 类型: "_s + (type ? qrCodeTypeText(*type) : u"null"_s) + u",ID: "_s +
                     textOrNull(id) + u",SharedUserId: "_s + textOrNull(sharedUserId),
                 kQRCodeServiceTag);

    const QPointer<QQuickItem> page(context);
    // Closes the scanner when it is on top; does nothing on a navigator's last page.
    if (type == QRCodeType::user) {
        CustomNavigator::of().pop();
        co_await handleUserQRCode(page, *id);
    } else if (type == QRCodeType::group) {
        CustomNavigator::of().pop();
        co_await handleGroupQRCode(page, *id, sharedUserId);
    } else {
        // The kind is unknown by definition here: the text's own second part names it.
        const QString message = u"未知的二维码类型: "_s + code.typeName().value_or(QString());
        Logger::error(message, kQRCodeServiceTag);
        showQrError(page, message);
    }
    co_return true;
}

QCoro::Task<> QRCodeService::handleUserQRCode(QPointer<QQuickItem> context, QString userId)
{
    AppProviders *providers = AppProviders::of(context);
    const QPointer<ContactProvider> contacts = providers ? providers->contacts() : nullptr;
    const CustomNavigator navigator = CustomNavigator::of();
    if (!contacts) {
        Logger::warning(u"no contact store above this page"_s, kQRCodeServiceTag);
        co_return;
    }

    std::optional<ContactModel> contact = contacts->getContact(userId);
    if (!contact) {
        try {
            showQrNotice(context, u"正在获取用户信息..."_s);
            const std::optional<UserModel> user = co_await contacts->searchUser(userId);
            // The lookup answers none for a refusal or a failed request too.
            if (!user) {
                showQrError(context, u"用户不存在或获取失败"_s);
                co_return;
            }
            contact = strangerContact(*user);
        } catch (...) {
            Logger::error(u"获取用户信息失败: "_s + errorText(std::current_exception()), kQRCodeServiceTag);
            showQrError(context, u"获取用户信息失败，请稍后重试"_s);
            co_return;
        }
    }
    openQrResultPage(navigator, AppRoutes::contactDetail(), QVariant::fromValue(*contact));
}

QCoro::Task<> QRCodeService::handleGroupQRCode(QPointer<QQuickItem> context, QString conversationId,
                                               std::optional<QString> sharedUserId)
{
    AppProviders *providers = AppProviders::of(context);
    const QPointer<ChatProvider> chat = providers ? providers->chat() : nullptr;
    const QPointer<AuthProvider> auth = providers ? providers->auth() : nullptr;
    const CustomNavigator navigator = CustomNavigator::of();
    if (!chat || !auth) {
        Logger::warning(u"no chat store or session state above this page"_s, kQRCodeServiceTag);
        co_return;
    }
    if (!auth->currentUser()) {
        showQrError(context, u"用户未登录"_s);
        co_return;
    }
    // The server joins on behalf of the user who shared the code; a code
    // without that user cannot be joined by.
    if (!sharedUserId) {
        showQrError(context, u"加入群聊失败"_s);
        co_return;
    }

    showQrNotice(context, u"正在处理群聊二维码..."_s);
    try {
        const std::optional<ConversationModel> conversation =
            co_await chat->joinGroupByQrCode(conversationId, *sharedUserId);
        if (!conversation) {
            showQrError(context, u"加入群聊失败"_s);
            co_return;
        }
        // The chat screen lists the store's open conversation: its opener makes it the open one.
        if (chat) chat->setCurrentConversation(*conversation);
        openQrResultPage(navigator, AppRoutes::chat(), QVariant::fromValue(*conversation));
    } catch (...) {
        const QString message = errorText(std::current_exception());
        Logger::error(u"扫码进群失败: "_s + message, kQRCodeServiceTag);
        showQrError(context, message);
    }
}
