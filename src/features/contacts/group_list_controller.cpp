/*
 * Links the group list page to the chat store. Once complete, it finds the store, fills the model
 * and refills it at each change signal, and asks for a load when a window exists and a frame has
 * passed. Opening a group makes it the store's current conversation before the chat route is
 * pushed.
 */
#include "features/contacts/group_list_controller.h"

#include "core/navigation/custom_navigator.h"
#include "core/providers/app_providers.h"
#include "core/routes/app_routes.h"
#include "features/chat/chat_provider.h"
#include "features/contacts/group_list_model.h"
#include "shared/utils/after_next_frame.h"

#include <QQuickWindow>

GroupListController::GroupListController(QQuickItem *parent)
    : QQuickItem(parent)
    , m_model(new GroupListModel(this))
{
}

GroupListController::~GroupListController() = default;

void GroupListController::open(const QVariant &value)
{
    // A value that holds no conversation is ignored, so nothing is pushed for it.
    if (!value.canConvert<ConversationModel>()) return;
    // The chat screen lists the store's open conversation: its opener makes it the open one.
    if (m_chat) m_chat->setCurrentConversation(value.value<ConversationModel>());
    // The chat page's result means nothing here.
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::chat(), value), this, [](const QVariant &) {});
}

void GroupListController::refresh()
{
    m_model->setConversations(m_chat ? m_chat->conversations() : QList<ConversationModel>());
}

void GroupListController::componentComplete()
{
    QQuickItem::componentComplete();
    AppProviders *providers = AppProviders::of(this);
    m_chat = providers ? providers->chat() : nullptr;
    if (!m_chat) return;
    connect(m_chat, &ChatProvider::changed, this, &GroupListController::refresh);
    refresh();
    if (window())
        loadAfterFirstFrame();
    else
        m_waitForWindow = connect(this, &QQuickItem::windowChanged, this, [this](QQuickWindow *shownIn) {
            // windowChanged also reports null when the item leaves a window. Only a real window
            // ends the wait, and dropping the connection then keeps later window changes from
            // loading again.
            if (!shownIn) return;
            disconnect(m_waitForWindow);
            loadAfterFirstFrame();
        });
}

void GroupListController::loadAfterFirstFrame()
{
    const QPointer self(this);
    // The page or the store may be gone by the time the callback runs, so both are tested there.
    afterNextFrame(window(), this, [self] {
        // The store logs a failure and keeps it as its error text.
        if (self && self->m_chat) QCoro::connect(self->m_chat->loadConversations(), self->m_chat.data(), [] {});
    });
}
