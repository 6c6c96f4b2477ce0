/*
 * Holds the steps the group pages share: finding the chat store, pushing and closing pages, and
 * running confirmations and server actions as coroutines. attach() is tried on completion and
 * again whenever the completed item enters a window, so the order in which store and window turn
 * up does not matter. The coroutines keep a QPointer to this object, since the page can be
 * destroyed while they wait, and the busy flag set by runBusy makes confirmWeighty answer false.
 */
#include "features/chat/group_admin_page_state.h"

#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/providers/app_providers.h"
#include "core/utils/error_text.h"
#include "features/auth/auth_provider.h"
#include "features/chat/chat_provider.h"
#include "shared/utils/dialog_utils.h"
#include "shared/utils/qml_user_list.h"

#include <QJSEngine>
#include <QJSValue>
#include <QQmlEngine>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
const auto kUserListUrl = u"qrc:/Brevant/features/chat/widgets/UserListWidget.qml"_s;
// The red of confirm buttons that start something that cannot be undone.
constexpr QRgb kWeightyConfirmRed = 0xFFF44336;

// Null without a navigator or with an empty stack, so callers check it first. Pages are indexed
// from zero: at depth 3 the top one is page 2.
QQuickItem *topPage()
{
    const NavigatorState *navigator = CustomNavigator::of().navigatorState();
    if (!navigator || navigator->depth() == 0) return nullptr;
    return navigator->pageAt(navigator->depth() - 1);
}
} // namespace

GroupAdminPageState::GroupAdminPageState(QQuickItem *parent)
    : QQuickItem(parent)
{
}

GroupAdminPageState::~GroupAdminPageState() = default;

void GroupAdminPageState::setConversation(const QVariant &conversation)
{
    // A value coming from QML may be wrapped in a QJSValue; it is unwrapped first so that the type
    // test below sees the model itself.
    const QVariant plain = conversation.metaType() == QMetaType::fromType<QJSValue>()
                               ? conversation.value<QJSValue>().toVariant()
                               : conversation;
    // Any other type gives an empty conversation instead of keeping the previous one.
    m_conversation = plain.metaType() == QMetaType::fromType<ConversationModel>() ? plain.value<ConversationModel>()
                                                                                  : ConversationModel{};
    emit conversationChanged();
}

void GroupAdminPageState::componentComplete()
{
    QQuickItem::componentComplete();
    // Until this is set, itemChange does not attach, so started() cannot run before the QML
    // properties have their initial values.
    m_complete = true;
    attach();
}

void GroupAdminPageState::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // The window is null when the item leaves its scene; there is nothing to attach to then.
    if (change == ItemSceneChange && value.window && m_complete) attach();
}

void GroupAdminPageState::attach()
{
    AppProviders *providers = AppProviders::of(this);
    ChatProvider *chat = providers ? providers->chat() : nullptr;
    if (!chat) return;
    if (chat != m_chat) {
        // Without this, a replaced store would go on raising storeChanged here.
        if (m_chat) disconnect(m_chat, nullptr, this, nullptr);
        m_chat = chat;
        connect(chat, &ChatProvider::changed, this, &GroupAdminPageState::storeChanged);
        emit storeChanged();
    }
    // Kept outside the store check: the store may be found before there is a window, and a later
    // call then arrives with the same store. The flag is set first so that a nested attach()
    // cannot start the page twice.
    if (!m_started && window()) {
        m_started = true;
        started();
    }
}

ChatProvider *GroupAdminPageState::store() const
{
    return m_chat;
}

QString GroupAdminPageState::currentUserId() const
{
    AppProviders *providers = AppProviders::of(this);
    const AuthProvider *auth = providers ? providers->auth() : nullptr;
    return auth && auth->currentUser() ? auth->currentUser()->objectId : QString();
}

void GroupAdminPageState::setBusy(bool busy)
{
    if (m_busy == busy) return;
    m_busy = busy;
    emit busyChanged();
}

void GroupAdminPageState::pushUserList(const QString &listName, const QString &title, const QList<UserModel> &users,
                                       const char *tapMethod)
{
    QJSEngine *engine = qjsEngine(this);
    if (!engine) return;
    // Reads the invokable by name from a script wrapper of this object, which gives the list page
    // a function it can call. A name the meta-object does not know gives undefined.
    const QJSValue tapped = engine->newQObject(this).property(QString::fromLatin1(tapMethod));
    QCoro::connect(
        CustomNavigator::of().push(QVariant(QUrl(kUserListUrl)), {{u"objectName"_s, listName},
                                                                  {u"title"_s, title},
                                                                  {u"users"_s, QmlUserList::toQml(users)},
                                                                  {u"tapped"_s, QVariant::fromValue(tapped)}}),
        this, [](const QVariant &) {});
}

void GroupAdminPageState::closeUserList(const QString &listName) const
{
    const QQuickItem *top = topPage();
    if (top && top->objectName() == listName) CustomNavigator::of().pop();
}

void GroupAdminPageState::closeOwnPage() const
{
    const QQuickItem *top = topPage();
    // This item sits inside the page, so its own page is recognised as an ancestor.
    if (top && top->isAncestorOf(this)) CustomNavigator::of().pop();
}

QCoro::Task<bool> GroupAdminPageState::confirmWeighty(QString title, QString content)
{
    const QPointer self(this);
    const ConfirmDialogOptions options{.confirmText = u"确定"_s,
                                       .confirmTextColor = QColor::fromRgba(kWeightyConfirmRed)};
    auto ask = DialogUtils::showConfirm(this, title, content, options);
    const std::optional<bool> confirmed = co_await ask;
    // The state may have changed during the wait, so everything is tested again, `self` first
    // because members cannot be read once the object is gone. An empty answer compares unequal to
    // true and counts as a refusal.
    co_return self &&isShown() && confirmed == true && !m_busy && m_chat;
}

QCoro::Task<GroupAdminPageState::ActionOutcome> GroupAdminPageState::runBusy(std::function<QCoro::Task<>()> start)
{
    const QPointer self(this);
    setBusy(true);
    std::optional<QString> failure;
    try {
        // Called inside the try so that an exception thrown before the first suspension is caught
        // too. `start` is a by-value parameter and lives in this coroutine's frame, which keeps a
        // lambda's captures alive during the wait.
        auto action = start();
        co_await action;
    } catch (const std::exception &error) {
        failure = ::errorText(error);
    }
    // Nothing of the object may be touched any more; the default outcome says "not shown", so the
    // caller reports nothing.
    if (!self) co_return ActionOutcome{};
    setBusy(false);
    co_return ActionOutcome{.shown = isShown(), .failure = failure};
}

std::optional<UserModel> GroupAdminPageState::userOf(const QVariant &value)
{
    const QVariant plain =
        value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
    if (plain.metaType() != QMetaType::fromType<UserModel>()) return std::nullopt;
    return plain.value<UserModel>();
}
