/*
 * Builds the context menus of a chat message row and carries out the entry that is tapped. A click
 * or an explicit call picks a menu by the kind of content, a builder collects the entries that
 * apply, and every entry is wrapped so that it does nothing once the row has moved on. File work
 * then goes to the MessageFileActions object, recall to the chat store, forwarding and reporting
 * to the navigator, and quoting, multi-select and deletion to script callbacks. The message and,
 * for media menus, the file actions must be set before a menu is built.
 */
#include "features/chat/widgets/message_bubble_actions.h"

#include "core/api/api_service.h"
#include "core/models/message_content.h"
#include "core/navigation/custom_navigator.h"
#include "core/providers/app_providers.h"
#include "core/routes/app_routes.h"
#include "core/utils/clock.h"
#include "core/utils/logger.h"
#include "core/utils/message_preview.h"
#include "features/auth/auth_provider.h"
#include "features/chat/chat_provider.h"
#include "features/chat/widgets/message_file_actions.h"
#include "features/chat/widgets/message_types/message_menu_bubble.h"
#include "shared/constants/theme_extensions.h"
#include "shared/utils/dialog_utils.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

// The menus' icons, stroke paths on the kit's 24 × 24 grid.
struct MessageBubbleMenuIcons
{
    static constexpr auto undo = "M9 14 L4 9 L9 4 M4 9 H15 A5 5 0 0 1 15 19 H11";
    static constexpr auto quote = "M6 7 H10 V12 H6 Z M14 7 H18 V12 H14 Z M10 12 L8 17 M18 12 L16 17";
    // A plain word, not path data, as are checklist, remove and report below; whatever draws these
    // icons has to accept both forms.
    static constexpr auto forward = "forward";
    static constexpr auto copy = "M9 9 H20 V20 H9 Z M5 15 H4 V4 H15 V5";
    static constexpr auto fullScreen = "M4 9 V4 H9 M15 4 H20 V9 M20 15 V20 H15 M9 20 H4 V15";
    static constexpr auto checklist = "doneAll";
    static constexpr auto remove = "delete";
    static constexpr auto report = "errorOutline";
    static constexpr auto download = "M12 4 V15 M7 10 L12 15 L17 10 M5 20 H19";
    static constexpr auto save = "M5 4 H16 L20 8 V20 H5 Z M8 4 V9 H15 V4 M8 20 V14 H16 V20";
    static constexpr auto openExternal = "M14 4 H20 V10 M20 4 L11 13 M18 14 V20 H4 V6 H10";
    static constexpr auto folder = "M3 6 H10 L12 8 H21 V19 H3 Z";
};

MessageBubbleActions::MessageBubbleActions(QQuickItem *parent)
    : QQuickItem(parent)
{
}

MessageBubbleActions::~MessageBubbleActions() = default;

// Gives an invalid variant until a message has been set, so a default-constructed MessageModel is
// never taken for a real one.
QVariant MessageBubbleActions::qmlMessage() const
{
    return m_hasMessage ? QVariant::fromValue(m_message) : QVariant();
}

void MessageBubbleActions::setQmlMessage(const QVariant &message)
{
    // A variant of another type, undefined included, is ignored and the previous message stays.
    if (message.metaType() != QMetaType::fromType<MessageModel>()) return;
    setMessage(message.value<MessageModel>());
}

void MessageBubbleActions::setMessage(const MessageModel &message)
{
    // A reused row shows another message: the last press belonged to the old one.
    if (message.objectId != m_message.objectId) m_lastPointerPosition.reset();
    // Assigned only after the id comparison above, which needs the old value. An update of the
    // same message therefore keeps the last press.
    m_message = message;
    m_hasMessage = true;
    emit messageChanged();
}

// This setter and those down to setTextView share one change signal and emit it even for an
// unchanged value.
void MessageBubbleActions::setQuoteCallback(const QJSValue &callback)
{
    m_onQuote = callback;
    emit stateChanged();
}

void MessageBubbleActions::setMultiSelectCallback(const QJSValue &callback)
{
    m_onEnterMultiSelect = callback;
    emit stateChanged();
}

void MessageBubbleActions::setDeleteCallback(const QJSValue &callback)
{
    m_onDelete = callback;
    emit stateChanged();
}

void MessageBubbleActions::setFileActions(MessageFileActions *actions)
{
    m_fileActions = actions;
    emit stateChanged();
}

void MessageBubbleActions::setBubble(QQuickItem *bubble)
{
    m_bubble = bubble;
    emit stateChanged();
}

void MessageBubbleActions::setTextView(QQuickItem *view)
{
    m_textView = view;
    emit stateChanged();
}

// Looked up anew on each call; null when no providers are found from this item, so callers have to
// check.
ChatProvider *MessageBubbleActions::chatStore() const
{
    AppProviders *providers = AppProviders::of(this);
    return providers ? providers->chat() : nullptr;
}

// Empty when nobody is signed in or no providers are found. Callers test for that before
// comparing, otherwise a message with an empty userId would pass for the user's own.
QString MessageBubbleActions::currentUserId() const
{
    AppProviders *providers = AppProviders::of(this);
    AuthProvider *auth = providers ? providers->auth() : nullptr;
    return auth && auth->currentUser() ? auth->currentUser()->objectId : QString();
}

void MessageBubbleActions::notePointer(QPointF scenePosition)
{
    m_lastPointerPosition = scenePosition;
}

// Tries the last noted press, then the middle of the bubble, then the middle of the window, all in
// scene coordinates. A bubble of 200 × 40 with no press noted gives its point (100, 20) mapped to
// the scene. A bubble without a size is passed over.
QPointF MessageBubbleActions::menuAnchor() const
{
    if (m_lastPointerPosition) return *m_lastPointerPosition;
    if (m_bubble && m_bubble->width() > 0 && m_bubble->height() > 0)
        return m_bubble->mapToScene(QPointF(m_bubble->width() / 2, m_bubble->height() / 2));
    if (QQuickWindow *shown = window()) return QPointF(shown->width() / 2.0, shown->height() / 2.0);
    return {};
}

MessageMenuAction MessageBubbleActions::menuAction(const QString &icon, const QString &label,
                                                   std::function<void()> callback, bool isDestructive)
{
    // A menu can outlive the row or the message it was built for. The tap compares ids again:
    // built for message A, it does nothing once the row shows B. This check is also what lets the
    // builders' callbacks capture a bare `this`.
    const QPointer<MessageBubbleActions> self(this);
    const QString shownId = m_message.objectId;
    return MessageMenuAction{.icon = icon,
                             .label = label,
                             .onTap =
                                 [self, shownId, callback = std::move(callback)] {
                                     // The row went, or shows another message now.
                                     if (!self || self->m_message.objectId != shownId) return;
                                     callback();
                                 },
                             .isDestructive = isDestructive};
}

void MessageBubbleActions::showMenuBubble(QPointF scenePosition, const QList<MessageMenuAction> &actions)
{
    if (actions.isEmpty()) return;
    // The task is started, not awaited; `this` is the context, so its continuation is dropped if
    // the item is destroyed first.
    QCoro::connect(showMessageMenuBubble(this, scenePosition, {actions}), this, [] {});
}

// A read-only list keeps just forward, copy and preview. Otherwise recall and report never appear
// together, since recall needs the row to be the user's own and report needs the opposite. An own
// message still within the recall window gets seven entries, someone else's gets seven too, with
// report in place of recall.
QList<MessageMenuAction> MessageBubbleActions::buildMessageMenuActions()
{
    using Icons = MessageBubbleMenuIcons;
    QList<MessageMenuAction> entries;
    if (!m_readOnly && canRecallMessage())
        entries.append(menuAction(
            Icons::undo, u"撤回消息"_s, [this] { QCoro::connect(confirmRecallMessage(), this, [] {}); }, true));
    if (!m_readOnly) entries.append(menuAction(Icons::quote, u"引用"_s, [this] { quoteMessage(); }));
    entries.append(menuAction(Icons::forward, u"转发"_s, [this] { forwardMessageOf(m_message); }));
    entries.append(menuAction(Icons::copy, u"复制消息"_s, [this] { copyMessageOf(m_message); }));
    entries.append(menuAction(Icons::fullScreen, u"预览"_s, [this] { openFullscreenViewer(); }));
    if (!m_readOnly) {
        entries.append(menuAction(Icons::checklist, u"多选"_s, [this] { enterMultiSelect(); }));
        entries.append(menuAction(
            Icons::remove, u"删除"_s, [this] { deleteMessage(); }, true));
        if (canReport(m_message))
            entries.append(menuAction(
                Icons::report, u"举报"_s, [this] { reportMessageOf(m_message); }, true));
    }
    return entries;
}

// The same entries, each boxed in a variant so that QML can read the list.
QVariantList MessageBubbleActions::messageMenuActions()
{
    QVariantList list;
    for (const MessageMenuAction &action : buildMessageMenuActions())
        list.append(QVariant::fromValue(action));
    return list;
}

// The context is the file actions object and not the row, so work begun from a menu does not
// depend on the row staying alive.
void MessageBubbleActions::runFileAction(const QPointer<MessageFileActions> &files, QCoro::Task<> task)
{
    if (files) QCoro::connect(std::move(task), files.data(), [] {});
}

QList<MessageMenuAction> MessageBubbleActions::buildMediaMenuActions(const MessageModel &m,
                                                                     MessageFileReference reference)
{
    using Icons = MessageBubbleMenuIcons;
    QList<MessageMenuAction> entries;
    // The entries capture this guarded pointer by value and test it again when tapped, because the
    // file actions may be destroyed while the menu is open.
    const QPointer<MessageFileActions> files = m_fileActions;
    if (!files) return entries;
    // False when the menu is for a quoted message. Recall and quote act on the bubble's message,
    // so they are left out there, while forward and report use the `m` passed in.
    const bool isBubbleMessage = m.objectId == m_message.objectId;
    // Replaces whatever local path the caller filled in. The lookup happens once, here, so the
    // choice of entries reflects the files present when the menu was built.
    reference.localPath = files->resolveLocalCachedPath(reference.fileKey, reference.url);
    reference.localPathInCache = files->isCacheCopy(reference.localPath);
    // True for any local file, whether or not it lies in the cache. A file outside it drops the
    // download entry and adds the folder entry, but gets no entry for clearing.
    const bool cached = !reference.localPath.isEmpty();

    if (!m_readOnly && isBubbleMessage && canRecallMessage())
        entries.append(menuAction(
            Icons::undo, u"撤回消息"_s, [this] { QCoro::connect(confirmRecallMessage(), this, [] {}); }, true));
    if (!m_readOnly && isBubbleMessage) entries.append(menuAction(Icons::quote, u"引用"_s, [this] { quoteMessage(); }));
    entries.append(menuAction(Icons::forward, u"转发"_s, [this, m] { forwardMessageOf(m); }));
    // Audio has no file copy entry; music, which has a cache type of its own, keeps it.
    if (reference.cacheType != CacheFileType::audio)
        entries.append(menuAction(Icons::copy, u"复制文件"_s, [files, reference] {
            if (files)
                runFileAction(files, files->copyFileToClipboard(reference.fileKey, reference.url, reference.fileName,
                                                                reference.cacheType));
        }));
    if (!cached)
        entries.append(menuAction(Icons::download, u"下载到本地"_s, [files, reference, m] {
            if (files)
                runFileAction(files, files->downloadMediaToCache(reference.fileKey, reference.url, reference.fileName,
                                                                 reference.cacheType, m.objectId));
        }));
    entries.append(menuAction(Icons::save, u"另存为"_s, [files, reference, m] {
        if (files)
            runFileAction(files, files->saveMediaToOtherPath(m, reference.fileKey, reference.url, reference.fileName,
                                                             reference.cacheType));
    }));
    entries.append(menuAction(Icons::openExternal, u"用其他应用打开"_s, [files, reference] {
        if (files) runFileAction(files, files->openFileWithExternalApp(reference.fileKey));
    }));
    if (cached) {
        entries.append(menuAction(Icons::folder, u"文件夹中显示"_s, [files, reference] {
            if (files) runFileAction(files, files->showInFolder(reference.localPath));
        }));
        // A sender's own original is no copy of the cache: there is nothing to clear.
        if (reference.localPathInCache)
            entries.append(menuAction(Icons::remove, u"清除缓存"_s, [files, reference] {
                if (files) runFileAction(files, files->clearFileCache(reference.localPath));
            }));
    }
    if (!m_readOnly) {
        // These act on the bubble's message, also from a quoted message's menu.
        entries.append(menuAction(Icons::checklist, u"多选"_s, [this] { enterMultiSelect(); }));
        entries.append(menuAction(
            Icons::remove, u"删除"_s, [this] { deleteMessage(); }, true));
        if (canReport(m))
            entries.append(menuAction(
                Icons::report, u"举报"_s, [this, m] { reportMessageOf(m); }, true));
    }
    // Emitted during building, before a bubble is shown, and not at all when the file actions are
    // missing and the list came back empty above.
    emit mediaMenuShown(reference.fileKey, reference.cacheType.name());
    return entries;
}

QList<MessageMenuAction> MessageBubbleActions::buildAudioMessageMenuActions(const std::optional<MessageModel> &quoted)
{
    using Icons = MessageBubbleMenuIcons;
    // A read-only list has no voice menu.
    if (m_readOnly) return {};
    // For a quoted voice message the only entry quotes that message, not the bubble's. It is
    // captured by copy because the argument need not live until the tap, yet the guard in
    // menuAction still compares the bubble's own id.
    if (quoted) return {menuAction(Icons::quote, u"引用"_s, [this, m = *quoted] { quoteMessageOf(m); })};
    return {menuAction(Icons::quote, u"引用"_s, [this] { quoteMessage(); }),
            menuAction(Icons::checklist, u"多选"_s, [this] { enterMultiSelect(); }),
            menuAction(
                Icons::remove, u"删除"_s, [this] { deleteMessage(); }, true)};
}

void MessageBubbleActions::showMessageMenu(QPointF scenePosition)
{
    showMenuBubble(scenePosition, buildMessageMenuActions());
}

void MessageBubbleActions::showMediaMenuFor(QPointF scenePosition, const MessageModel &m,
                                            const MessageFileReference &reference)
{
    showMenuBubble(scenePosition, buildMediaMenuActions(m, reference));
}

void MessageBubbleActions::secondaryClick(QPointF scenePosition)
{
    // Noted before the kind is examined, so menuAnchor has this position even when the click
    // itself opens no menu here.
    notePointer(scenePosition);
    const QJsonObject &content = m_message.content;
    const QString kind = MessageContent::kindOf(content);
    // Text and voice bubbles have their own; call records and notices have none.
    if (kind == "text"_L1 || kind == "audio"_L1 || kind == "call"_L1 || kind == "system"_L1) return;
    const QString path = content.value("path"_L1).toString();
    const QString url = content.value("url"_L1).toString();
    if (kind == "image"_L1 || kind == "video"_L1) {
        // The message's own path serves only for the user's own message. Anyone else's picture or
        // video, or an own one without a path, is keyed by the address the API service makes of
        // its url.
        const QString p = m_isOwn && !path.isEmpty() ? path : MessageFileActions::apiService().parseFileURL(url);
        showMediaMenuLegacy(p, kind, scenePosition);
    } else if (kind == "file"_L1 || kind == "music"_L1) {
        // A music message clicked this way is handled as a file, cache kind and all.
        showFileMenu(!path.isEmpty() ? path : url, content.value("fileName"_L1).toString(), url, scenePosition);
    } else {
        // Reached by kinds not named above, which get the general menu without file entries.
        showMessageMenu(scenePosition);
    }
}

// Gathers the loose values into a reference for the bubble's own message. The local path fields
// are left at their defaults, since buildMediaMenuActions fills them in.
void MessageBubbleActions::showBubbleFileMenu(const QString &fileKey, const QString &url, const QString &fileName,
                                              CacheFileType cacheType, QPointF scenePosition)
{
    MessageFileReference reference;
    reference.fileKey = fileKey;
    reference.url = url;
    reference.fileName = fileName;
    reference.cacheType = cacheType;
    showMediaMenuFor(scenePosition, m_message, reference);
}

void MessageBubbleActions::showMediaMenuLegacy(const QString &path, const QString &kind, QPointF scenePosition)
{
    // The caller passes "image" or "video" only, so whatever is not an image is cached as video.
    showBubbleFileMenu(path, m_message.content.value("url"_L1).toString(),
                       m_message.content.value("fileName"_L1).toString(),
                       kind == "image"_L1 ? CacheFileType::image : CacheFileType::video, scenePosition);
}

void MessageBubbleActions::showFileMenu(const QString &path, const QString &fileName, const QString &url,
                                        QPointF scenePosition)
{
    showBubbleFileMenu(path, url, fileName, CacheFileType::file, scenePosition);
}

void MessageBubbleActions::showAudioMenu(const QString &path, const QString &url, const QString &fileName,
                                         QPointF scenePosition)
{
    // The type decides more than the cache folder: with "music" the menu offers copying the file,
    // with any other type it does not.
    const bool music = m_message.content.value("type"_L1).toString() == "music"_L1;
    showBubbleFileMenu(path, url, fileName, music ? CacheFileType::music : CacheFileType::audio, scenePosition);
}

void MessageBubbleActions::showAudioMessageMenu(QPointF scenePosition, const QVariant &quoted)
{
    std::optional<MessageModel> quotedMessage;
    // Any other variant, undefined included, counts as no quote, and the menu is then the one for
    // the bubble's own voice message.
    if (quoted.metaType() == QMetaType::fromType<MessageModel>()) quotedMessage = quoted.value<MessageModel>();
    showMenuBubble(scenePosition, buildAudioMessageMenuActions(quotedMessage));
}

void MessageBubbleActions::showQuotedMessageMenu(const QVariant &quoted, QPointF scenePosition)
{
    // Without file actions there is nothing to make the file reference with, so no menu opens.
    if (quoted.metaType() != QMetaType::fromType<MessageModel>() || !m_fileActions) return;
    const MessageModel m = quoted.value<MessageModel>();
    const QString kind = MessageContent::kindOf(m.content);
    static const QStringList kQuotedMediaKinds{u"image"_s, u"video"_s, u"file"_s, u"audio"_s, u"music"_s};
    if (!kQuotedMediaKinds.contains(kind)) return;
    const QString userId = currentUserId();
    // Ownership comes from the sender's id, as m_isOwn describes the bubble's message and not the
    // quoted one.
    const bool quotedIsOwn = !userId.isEmpty() && m.userId == userId;
    showMediaMenuFor(scenePosition, m, m_fileActions->fileReference(m, quotedIsOwn));
}

void MessageBubbleActions::showTextMessageMenu(QPointF scenePosition)
{
    if (!m_textView) return;
    // Called by name, as the view is known here only as a QQuickItem. Functions written in QML
    // take untyped arguments as QVariant, hence the wrapped position.
    QMetaObject::invokeMethod(m_textView, "showMessageMenuAt", Q_ARG(QVariant, QVariant(scenePosition)));
}

bool MessageBubbleActions::canRecallMessage() const
{
    if (m_message.isRevoked || !m_isOwn) return false;
    // Both times are in microseconds: a message created 3 seconds ago has an age of 3,000,000. The
    // limit itself still counts as inside, and a creation time ahead of the local clock gives a
    // negative age, which passes as well.
    const qint64 ageUs = now().toMSecsSinceEpoch() * 1000 - m_message.createdAt.toMicrosecondsSinceEpoch();
    return ageUs <= kRecallWindowUs;
}

bool MessageBubbleActions::canReport(const MessageModel &m) const
{
    if (m.isRevoked) return false;
    // With nobody signed in this is empty, and a quoted message then counts as not own and can be
    // reported.
    const QString userId = currentUserId();
    // The bubble's own message is known to be own from the row; a quoted one from the signed-in user.
    const bool own = m.objectId == m_message.objectId ? m_isOwn : !userId.isEmpty() && m.userId == userId;
    return !own;
}

QCoro::Task<> MessageBubbleActions::confirmRecallMessage()
{
    // The item and the store may both be destroyed during either wait, so they are held by guarded
    // pointers and tested after each one.
    const QPointer<MessageBubbleActions> self(this);
    const QPointer<ChatProvider> store(chatStore());
    // Remembered before the first wait; a different number afterwards means the store has changed
    // hands and the request must not go out.
    const quint64 generation = store ? store->generation() : 0;
    const QString conversationId =
        !m_conversationId.isEmpty() ? m_conversationId : m_message.conversationId.value_or(QString());
    // Copied now, because the row may show another message by the time the dialog is answered.
    const QString messageId = m_message.objectId;
    const ConfirmDialogOptions options;
    const std::optional<bool> confirmed =
        co_await DialogUtils::showConfirm(this, u"撤回消息"_s, u"确定撤回这条消息吗？"_s, options);
    // The guard comes first because m_message may be read only while the item lives. An empty
    // answer differs from true as well, so a dialog that returns no choice recalls nothing.
    if (!self || m_message.objectId != messageId || confirmed != true) co_return;
    // A newer sign-in owns the store now.
    if (!store || store->generation() != generation) co_return;
    // The window is checked when the menu is built, not here: a late confirmation still asks the server.
    const bool recalled = co_await store->revokeMessage(conversationId, messageId);
    // The message id is not compared again: the request has been made, so its outcome is reported
    // even if the row shows another message by now.
    if (!self || !store || store->generation() != generation) co_return;
    if (recalled)
        ThemeExtensions::instance().showSuccessSnackBar(this, u"消息已撤回"_s);
    else
        ThemeExtensions::instance().showErrorSnackBar(this, u"撤回失败，请稍后重试"_s);
}

void MessageBubbleActions::callRow(const QJSValue &callback, const MessageModel &m)
{
    QJSValue function = callback;
    // A callback that was never set ends here, which makes the menu entry do nothing.
    if (!function.isCallable()) return;
    // Null for an item that no QML engine knows; without an engine the message cannot be turned
    // into a script value.
    QJSEngine *engine = qmlEngine(this);
    if (!engine) return;
    const QJSValue result = function.call({engine->toScriptValue(QVariant::fromValue(m))});
    // A script exception comes back as an error value and is not thrown in C++, so without this
    // line a failing callback would go unnoticed.
    if (result.isError()) Logger::warning(u"A message row action failed: "_s + result.toString(), u"MessageBubble"_s);
}

void MessageBubbleActions::quoteMessage()
{
    callRow(m_onQuote, m_message);
}

void MessageBubbleActions::quoteMessageOf(const MessageModel &m)
{
    callRow(m_onQuote, m);
}

void MessageBubbleActions::forwardMessageOf(const MessageModel &m)
{
    // The message travels as a value in the route's arguments, so the page does not depend on this
    // row. The route's result is ignored.
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::forwardSelection(),
                                                   QVariantMap{{u"message"_s, QVariant::fromValue(m)}}),
                   this, [](const QVariant &) {});
}

void MessageBubbleActions::copyMessageOf(const MessageModel &m)
{
    // What lands on the clipboard is the preview text, so a message without text of its own is
    // still copied as its preview.
    const QString text = messageContentPreview(m);
    QGuiApplication::clipboard()->setText(text);
    ThemeExtensions::instance().showSuccessSnackBar(this, u"消息已复制："_s + text);
}

void MessageBubbleActions::reportMessageOf(const MessageModel &m)
{
    // The content is handed over as a plain variant map, and a missing nickname becomes an empty
    // string.
    const QVariantMap arguments{
        {u"targetType"_s, u"message"_s},
        {u"targetId"_s, m.objectId},
        {u"conversationId"_s, m_conversationId},
        {u"targetName"_s, m.nickname.value_or(QString())},
        {u"messageContent"_s, m.content.toVariantMap()},
    };
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::report(), arguments), this, [](const QVariant &) {});
}

void MessageBubbleActions::enterMultiSelect()
{
    callRow(m_onEnterMultiSelect, m_message);
}

// Nothing is removed here; the callback receives the bubble's message and decides, also when the
// entry was tapped in a quoted message's menu.
void MessageBubbleActions::deleteMessage()
{
    callRow(m_onDelete, m_message);
}
