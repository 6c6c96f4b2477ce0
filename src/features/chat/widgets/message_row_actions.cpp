/*
 * Copies a message's text to the clipboard and opens its media in the preview, as one process-wide
 * object that QML reaches as a singleton.
 */
#include "features/chat/widgets/message_row_actions.h"

#include "core/models/message_model.h"
#include "features/chat/widgets/media_preview/media_preview_launcher.h"
#include "shared/constants/theme_extensions.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJSEngine>
#include <QQuickItem>

using namespace Qt::StringLiterals;

MessageRowActions::MessageRowActions()
{
    // create() hands out a static object, so the QML engine must not take ownership and delete it.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

MessageRowActions *MessageRowActions::create(QQmlEngine *, QJSEngine *)
{
    static MessageRowActions actions;
    return &actions;
}

void MessageRowActions::copyText(QQuickItem *context, const QString &text)
{
    if (text.isEmpty()) return;
    QGuiApplication::clipboard()->setText(text);
    ThemeExtensions::instance().showSuccessSnackBar(context, u"已复制"_s);
}

void MessageRowActions::preview(QQuickItem *context, const QVariant &message, const QVariantList &gallery)
{
    if (message.metaType() != QMetaType::fromType<MessageModel>()) return;
    const MessageModel shown = message.value<MessageModel>();
    QList<MessageModel> messages;
    int initialIndex = -1;
    for (const QVariant &item : gallery) {
        if (item.metaType() != QMetaType::fromType<MessageModel>()) continue;
        const MessageModel other = item.value<MessageModel>();
        // The index counts the messages kept so far, not gallery positions, because other values
        // are skipped: for A, a plain string, B, message B gets index 1. If an objectId occurs
        // twice, the last one wins.
        if (other.objectId == shown.objectId) initialIndex = int(messages.size());
        messages.append(other);
    }
    if (initialIndex < 0) {
        messages = {shown};
        initialIndex = 0;
    }
    MediaPreviewLauncher::openMessages(context, messages, initialIndex);
}
