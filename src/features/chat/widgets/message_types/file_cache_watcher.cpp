/*
 * Finds out whether a message's file is cached and publishes the answer as a checking/cached pair.
 * A lookup starts on completion, on a new source or on a new counter value of the chat store, and
 * goes through scheduleCheck(), which delays it, to check(), which asks the file manager. A
 * generation number travels with each lookup, so an answer for an earlier source is dropped. The
 * lookup itself runs on the item's own thread, after the delay.
 */
#include "features/chat/widgets/message_types/file_cache_watcher.h"

#include "core/providers/app_providers.h"
#include "core/services/file_manager.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/chat/chat_provider.h"

#include <QQuickWindow>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
// Not owned: whoever sets it must keep it alive while lookups can run. It is read at each lookup,
// so existing watchers follow a change too.
FileManager *g_watcherFileManager = nullptr;

FileManager &watcherFileManager()
{
    return g_watcherFileManager ? *g_watcherFileManager : FileManager::instance();
}
} // namespace

FileCacheWatcher::FileCacheWatcher(QQuickItem *parent)
    : QQuickItem(parent)
{
}

FileCacheWatcher::~FileCacheWatcher() = default;

void FileCacheWatcher::setFileManagerForTesting(FileManager *fileManager)
{
    g_watcherFileManager = fileManager;
}

void FileCacheWatcher::setSource(const QString &source)
{
    if (source == m_source) return;
    m_source = source;
    ++m_generation;
    emit sourceChanged();
    // Until completion the state is still the initial "checking", and componentComplete() makes
    // the first lookup with whatever source is set by then.
    if (!isComponentComplete()) return;
    setState(true, false);
    scheduleCheck();
}

void FileCacheWatcher::markCached()
{
    setState(false, true);
}

void FileCacheWatcher::componentComplete()
{
    QQuickItem::componentComplete();
    attachToChatStore();
    scheduleCheck();
}

void FileCacheWatcher::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // A view built before it joined the window's tree finds the store once it does.
    if (change == ItemSceneChange && !m_chat) attachToChatStore();
}

void FileCacheWatcher::attachToChatStore()
{
    AppProviders *providers = AppProviders::of(this);
    ChatProvider *chat = providers ? providers->chat() : nullptr;
    // Attaching again to the same store would reset the checked counter and could hide a rise not
    // yet looked up.
    if (!chat || chat == m_chat) return;
    disconnect(m_counterConnection);
    m_chat = chat;
    // Checks made at creation cover every rise so far.
    m_checkedCounter = chat->cacheStatusCounter();
    m_counterConnection =
        connect(chat, &ChatProvider::cacheStatusChanged, this, &FileCacheWatcher::onCacheStatusChanged);
}

void FileCacheWatcher::onCacheStatusChanged()
{
    if (!m_chat) return;
    const int counter = m_chat->cacheStatusCounter();
    // Several signals for one counter value lead to one lookup. The generation stays as it is,
    // since the source has not changed.
    if (counter <= 0 || counter == m_checkedCounter) return;
    m_checkedCounter = counter;
    scheduleCheck();
}

void FileCacheWatcher::scheduleCheck()
{
    const QPointer self(this);
    // Taken now and compared in check(): if the source goes from A to B before the frame, A's
    // lookup carries the older number and its answer is ignored.
    const quint64 generation = m_generation;
    const QString source = m_source;
    const auto run = [self, generation, source] {
        if (self) self->check(generation, source);
    };
    QQuickWindow *shown = window();
    // A window that is not exposed may draw no frame, so waiting for one could leave the view
    // checking for good.
    if (!shown || !shown->isExposed()) {
        QTimer::singleShot(0, this, run);
        return;
    }
    // Once, after the window has drawn its next frame; the frame may come from the render thread.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(
        shown, &QQuickWindow::frameSwapped, this,
        [connection, run] {
            // The connection is held through a shared pointer because the lambda needs the handle
            // that connect() returns only after the lambda is built.
            disconnect(*connection);
            run();
        },
        Qt::QueuedConnection);
    // Asks for a frame; an idle scene might otherwise draw none and the lookup would not start.
    shown->update();
}

void FileCacheWatcher::check(quint64 generation, const QString &source)
{
    bool found = false;
    try {
        found = !source.isEmpty() && watcherFileManager().getCachedFilePath(source).has_value();
    } catch (const std::exception &error) {
        Logger::error(u"检查缓存状态失败: "_s + errorText(error));
        // A failed lookup ends the checking but keeps the last answer, as the failure says nothing
        // about the file.
        if (generation == m_generation) setState(false, m_cached);
        return;
    }
    // The row shows another message now: this answer is not its.
    if (generation != m_generation) return;
    setState(false, found);
}

void FileCacheWatcher::setState(bool checking, bool cached)
{
    if (checking == m_checking && cached == m_cached) return;
    m_checking = checking;
    m_cached = cached;
    emit stateChanged();
}
