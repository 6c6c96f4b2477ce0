#pragma once

#include "core/models/iso_date_time.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class MessageListModel;
class ReadMessageStore;

Q_MOC_INCLUDE("features/chat/message_list_model.h")

// Reports the message rows a list view draws to the read store: after each
// frame in which the list moved, grew or changed, every row whose delegate
// lies at least partly inside the viewport (rows kept only in the cache
// around it are not) is marked visible with its position and message. The
// store drops what it holds already, so a row reported again costs nothing.
// While the same rows stay drawn and the model has not changed, each report
// hands the store what it read from the model the last time.
class MessageVisibilityTracker : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *list READ list WRITE setList NOTIFY listChanged)
    Q_PROPERTY(MessageListModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY conversationIdChanged)

public:
    // Reports to the read store of the chat store above the list (the
    // process instance when the list has none).
    explicit MessageVisibilityTracker(QObject *parent = nullptr);
    ~MessageVisibilityTracker() override;

    QQuickItem *list() const { return m_list; }
    void setList(QQuickItem *list);
    MessageListModel *model() const { return m_model; }
    void setModel(MessageListModel *model);
    QString conversationId() const { return m_conversationId; }
    void setConversationId(const QString &id);

    // The rows of the list's delegates that lie at least partly in its viewport, ascending.
    QList<int> visibleRows(QQuickItem *list) const;

signals:
    void listChanged();
    void modelChanged();
    void conversationIdChanged();

private:
    Q_SLOT void markDirty();
    void watchWindow();
    void report();
    ReadMessageStore &store() const;
    // The row a delegate shows; invalid when it names none.
    QVariant rowOfDelegate(QQuickItem *delegate) const;

    // What the last report read of a drawn row.
    struct ReportedRow
    {
        int row = -1;
        QString messageId;
        IsoDateTime createdAt;
    };

    QPointer<QQuickItem> m_list;
    QPointer<MessageListModel> m_model;
    QString m_conversationId;
    QList<QMetaObject::Connection> m_listConnections;
    QList<QMetaObject::Connection> m_modelConnections;
    QMetaObject::Connection m_frameConnection;
    bool m_dirty = false;
    // The drawn rows of the last report and what it read of their messages;
    // read again once the rows or the model changed.
    QList<int> m_reportedRows;
    QList<ReportedRow> m_reported;
    bool m_modelChanged = true;
    // Delegate type → its "index" property (-1: none, the context has it).
    mutable QHash<const QMetaObject *, int> m_indexProperties;
};
