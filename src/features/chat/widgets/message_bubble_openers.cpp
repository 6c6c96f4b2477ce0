// What the taps on a bubble's content open: the gallery, the full-screen
// viewer and the pages of chat records, notes, places and contacts.
#include "core/models/contact_model.h"
#include "core/models/message_content.h"
#include "core/navigation/custom_navigator.h"
#include "core/routes/app_routes.h"
#include "features/chat/chat_provider.h"
#include "features/chat/widgets/fullscreen_message_viewer_text.h"
#include "features/chat/widgets/media_preview/media_preview_launcher.h"
#include "features/chat/widgets/message_bubble_actions.h"
#include "features/chat/widgets/message_content_dispatch.h"

#include <QQuickWindow>

using namespace Qt::StringLiterals;

void MessageBubbleActions::openMediaPreview()
{
    openMediaPreviewFor(m_message);
}

void MessageBubbleActions::openMediaPreviewFor(const MessageModel &m)
{
    // The gallery takes the keyboard: nothing underneath keeps typing.
    if (QQuickWindow *shown = window())
        if (QQuickItem *focused = shown->activeFocusItem()) focused->setFocus(false);

    QList<MessageModel> source;
    for (const QVariant &item : std::as_const(m_previewMessages)) {
        // Values of another type are skipped, not converted.
        if (item.metaType() == QMetaType::fromType<MessageModel>()) source.append(item.value<MessageModel>());
    }
    // Tests the property, not the filtered list: a list whose values were all skipped does not
    // fall back to the store.
    if (m_previewMessages.isEmpty()) {
        // The row's conversation id wins; the bubble's own message supplies one only when that is
        // empty, even if `m` is a quoted message.
        const QString conversationId =
            !m_conversationId.isEmpty() ? m_conversationId : m_message.conversationId.value_or(QString());
        if (ChatProvider *chat = chatStore()) source = chat->messages(conversationId);
    }
    const std::optional<MessageContentDispatch::Gallery> gallery =
        MessageContentDispatch::galleryFor(source, m.objectId);
    if (!gallery) return;
    MediaPreviewLauncher::openMessages(this, gallery->messages, gallery->initialIndex);
}

void MessageBubbleActions::openFullscreenViewer()
{
    openFullscreenViewerFor(m_message);
}

void MessageBubbleActions::openFullscreenViewerFor(const MessageModel &m)
{
    FullscreenMessageViewerText::create(nullptr, nullptr)->open(this, QVariant::fromValue(m));
}

bool MessageBubbleActions::repliesToMessage() const
{
    // A cheaper test than quotedMessage, and a looser one: a reply id whose message is not loaded
    // gives true here while quotedMessage is undefined.
    return m_message.content.value("quote"_L1).isObject() || !m_message.replyToMessageId.value_or(QString()).isEmpty();
}

QVariant MessageBubbleActions::quotedMessage() const
{
    // The snapshot carried by the reply is preferred, so the quote can be shown without the store.
    if (const std::optional<QuoteSnapshot> snapshot = QuoteSnapshot::read(m_message.content.value("quote"_L1))) {
        MessageModel quoted;
        quoted.objectId = snapshot->objectId;
        quoted.userId = snapshot->userId;
        quoted.nickname = snapshot->nickname;
        quoted.content = snapshot->content;
        quoted.createdAt = snapshot->createdAt;
        // The conversation is taken from the replying message, not from the snapshot.
        quoted.conversationId = m_message.conversationId;
        return QVariant::fromValue(quoted);
    }
    // Without a usable snapshot: the quoted message when it is loaded; nothing is fetched.
    const QString replyTo = m_message.replyToMessageId.value_or(QString());
    ChatProvider *store = chatStore();
    if (replyTo.isEmpty() || !store) return {};
    if (const std::optional<MessageModel> loaded = store->loadedMessage(m_conversationId, replyTo))
        return QVariant::fromValue(*loaded);
    // An invalid variant reaches QML as undefined.
    return {};
}

void MessageBubbleActions::onQuoteCellTap(const QVariant &quoted)
{
    // Stops the undefined that quotedMessage gives when there is nothing to show.
    if (quoted.metaType() != QMetaType::fromType<MessageModel>()) return;
    const MessageModel m = quoted.value<MessageModel>();
    const QString type = m.content.value("type"_L1).toString();
    // These kinds open in the gallery. Any other, including a content without a type, which reads
    // as an empty string, goes to the full-screen viewer.
    if (type == "image"_L1 || type == "video"_L1 || type == "music"_L1)
        openMediaPreviewFor(m);
    else
        openFullscreenViewerFor(m);
}

void MessageBubbleActions::handleChatRecordTap()
{
    // The navigation result is ignored. Passing this as the context keeps the callback from
    // running once the bubble is destroyed.
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::chatRecordDetail(), m_message.content.toVariantMap()),
                   this, [](const QVariant &) {});
}

void MessageBubbleActions::handleNoteTap()
{
    const std::optional<QString> noteId = MessageContentDispatch::noteIdOf(m_message.content);
    // Without a note id no page is pushed.
    if (!noteId) return;
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::notePreview(), *noteId), this, [](const QVariant &) {});
}

void MessageBubbleActions::openLocationPreview()
{
    // A missing, out-of-range or non-numeric coordinate opens nothing.
    if (!MessageContentDispatch::opensLocation(m_message.content)) return;
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::locationPreview(), m_message.content.toVariantMap()),
                   this, [](const QVariant &) {});
}

void MessageBubbleActions::openContactDetail(const QVariant &user)
{
    // Unlike a quote tap, a value of another type does not stop here: a default UserModel takes
    // its place and the contact page is still pushed.
    const UserModel cardUser =
        user.metaType() == QMetaType::fromType<UserModel>() ? user.value<UserModel>() : UserModel{};
    QCoro::connect(
        CustomNavigator::of().pushNamed(AppRoutes::contactDetail(), QVariant::fromValue(standAloneContact(cardUser))),
        this, [](const QVariant &) {});
}

void MessageBubbleActions::reEditMessage(const QString &text)
{
    // With no chat store the text is dropped and nothing happens.
    if (ChatProvider *chat = chatStore()) chat->restoreTextForEdit(text);
}
