/*
 * Turns changes of a list view, its model or the conversation into visibility marks in a read
 * store, at most one report per frame. Each change goes through markDirty(), which sets a flag and
 * asks the window for a frame; when that frame has been swapped, report() works out the drawn rows
 * and marks their messages. The messages read for the last report are kept and used again until
 * the rows, the model or the conversation change.
 */
#include "features/chat/message_visibility_tracker.h"

#include "core/providers/app_providers.h"
#include "core/services/read_message_store.h"
#include "features/chat/chat_provider.h"
#include "features/chat/message_list_model.h"

#include <QQmlContext>
#include <QQuickWindow>

#include <algorithm>

using namespace Qt::StringLiterals;

MessageVisibilityTracker::MessageVisibilityTracker(QObject *parent)
    : QObject(parent)
{
}

MessageVisibilityTracker::~MessageVisibilityTracker()
{
    // Ended here while the members that the lambdas use still exist; QObject's own destructor
    // would drop the connections only after those are gone.
    for (const QMetaObject::Connection &connection : std::as_const(m_listConnections))
        disconnect(connection);
    for (const QMetaObject::Connection &connection : std::as_const(m_modelConnections))
        disconnect(connection);
    disconnect(m_frameConnection);
}

void MessageVisibilityTracker::setList(QQuickItem *list)
{
    if (m_list == list) return;
    for (const QMetaObject::Connection &connection : std::as_const(m_listConnections))
        disconnect(connection);
    m_listConnections.clear();
    m_list = list;
    if (list) {
        // The list is known only as a QQuickItem, so its signals are looked up by signature at run
        // time; one the item lacks is skipped. Connecting by QMetaMethod needs markDirty() to be a
        // declared slot.
        for (const char *signal :
             {"contentYChanged()", "heightChanged()", "countChanged()", "contentHeightChanged()"}) {
            const int index = list->metaObject()->indexOfSignal(signal);
            if (index < 0) continue;
            m_listConnections.append(connect(list, list->metaObject()->method(index), this,
                                             metaObject()->method(metaObject()->indexOfSlot("markDirty()"))));
        }
        // The list may enter a window only after it was set, or move to another, so the frame
        // subscription has to follow it.
        m_listConnections.append(connect(list, &QQuickItem::windowChanged, this, [this] {
            watchWindow();
            markDirty();
        }));
    }
    watchWindow();
    markDirty();
    emit listChanged();
}

void MessageVisibilityTracker::setModel(MessageListModel *model)
{
    if (m_model == model) return;
    for (const QMetaObject::Connection &connection : std::as_const(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    m_model = model;
    // Equal row numbers do not prove equal messages: after an insertion at the top, rows 0 to 5
    // may still be the drawn ones but hold other messages. This flag makes report() read them
    // again.
    m_modelChanged = true;
    if (model) {
        const auto dirty = [this] {
            m_modelChanged = true;
            markDirty();
        };
        m_modelConnections = {connect(model, &QAbstractItemModel::rowsInserted, this, dirty),
                              connect(model, &QAbstractItemModel::rowsRemoved, this, dirty),
                              connect(model, &QAbstractItemModel::rowsMoved, this, dirty),
                              connect(model, &QAbstractItemModel::modelReset, this, dirty),
                              connect(model, &QAbstractItemModel::dataChanged, this, dirty)};
    }
    markDirty();
    emit modelChanged();
}

void MessageVisibilityTracker::setConversationId(const QString &id)
{
    if (m_conversationId == id) return;
    m_conversationId = id;
    m_modelChanged = true;
    markDirty();
    emit conversationIdChanged();
}

void MessageVisibilityTracker::markDirty()
{
    // Without a window only the flag is set; windowChanged leads back here later. The explicit
    // update() matters for changes that repaint nothing, such as a new conversation id, since the
    // report waits for a frame.
    m_dirty = true;
    if (m_list && m_list->window()) m_list->window()->update();
}

void MessageVisibilityTracker::watchWindow()
{
    // Dropping the old subscription first keeps a single one, and leaves none when the list has no
    // window. Disconnecting an empty connection does nothing.
    disconnect(m_frameConnection);
    QQuickWindow *window = m_list ? m_list->window() : nullptr;
    if (!window) return;
    // After the frame: the list has laid out the rows it draws.
    m_frameConnection = connect(window, &QQuickWindow::frameSwapped, this, [this] {
        if (m_dirty) report();
    });
}

QList<int> MessageVisibilityTracker::visibleRows(QQuickItem *list) const
{
    QList<int> rows;
    if (!list) return rows;
    auto *content = list->property("contentItem").value<QQuickItem *>();
    if (!content) return rows;
    // Delegates are children of the content item, so their y and contentY share one coordinate
    // system. With contentY 100 and height 400 the viewport is 100 to 500: a delegate from 60 to
    // 110 counts, one ending at 100 or starting at 500 does not.
    const qreal top = list->property("contentY").toReal();
    const qreal bottom = top + list->height();
    for (QQuickItem *child : content->childItems()) {
        if (!child->isVisible() || child->height() <= 0) continue;
        // Partly inside the viewport: drawn.
        if (child->y() + child->height() <= top || child->y() >= bottom) continue;
        // Children that name no row are passed over, as are those with a negative index.
        bool hasIndex = false;
        const int index = rowOfDelegate(child).toInt(&hasIndex);
        if (!hasIndex || index < 0) continue;
        rows.append(index);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QVariant MessageVisibilityTracker::rowOfDelegate(QQuickItem *delegate) const
{
    // The row of the delegate: its "index" property, or its context's. The
    // property is looked up by name once per delegate type, not per row and
    // frame; a type made later at a freed type's address is caught by the
    // name check.
    const QMetaObject *type = delegate->metaObject();
    // -2 means the type has not been looked up yet; -1 is a remembered miss that goes straight to
    // the context.
    int property = m_indexProperties.value(type, -2);
    if (property == -2 || (property >= 0 && qstrcmp(type->property(property).name(), "index") != 0)) {
        property = type->indexOfProperty("index");
        m_indexProperties.insert(type, property);
    }
    if (property >= 0) return type->property(property).read(delegate);
    if (const QQmlContext *context = qmlContext(delegate)) return context->contextProperty(u"index"_s);
    return {};
}

ReadMessageStore &MessageVisibilityTracker::store() const
{
    // Looked up for each report, so the store follows the list if its surroundings change.
    AppProviders *providers = AppProviders::of(m_list);
    const ChatProvider *chat = providers ? providers->chat() : nullptr;
    return chat ? chat->readMessageStore() : ReadMessageStore::instance();
}

void MessageVisibilityTracker::report()
{
    // Cleared before the work, so a change made while marking asks for another report instead of
    // being lost.
    m_dirty = false;
    if (!m_model || m_conversationId.isEmpty()) return;
    const QList<int> rows = visibleRows(m_list);
    // Leaving here keeps m_modelChanged set, so the next report that finds rows still reads the
    // model.
    if (rows.isEmpty()) return;
    // Scrolling within a row leaves the same rows drawn frame after frame:
    // their messages are read from the model only when that changed.
    if (m_modelChanged || rows != m_reportedRows) {
        m_modelChanged = false;
        m_reportedRows = rows;
        m_reported.clear();
        for (const int row : rows) {
            const std::optional<MessageModel> message = m_model->messageAt(row);
            // A row the model has no message for is left out and not marked.
            if (message) m_reported.append({row, message->objectId, message->createdAt});
        }
    }
    ReadMessageStore &reads = store();
    for (const ReportedRow &reported : std::as_const(m_reported))
        reads.markVisible(m_conversationId, reported.createdAt, reported.row, reported.messageId);
}
