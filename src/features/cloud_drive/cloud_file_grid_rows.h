#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class CloudFileListModel;

// The grid layout's rows over the shown entries: row r holds the entries
// r * columns to r * columns + columns - 1 (the last row may hold fewer).
// A list view of these rows recycles whole rows of tiles, which a grid view
// of the entries does not. It follows the entries' own inserts, removes and
// changes with row-level ones (a page that arrives changes the last row and
// appends the rest), so the view keeps its rows and its position; a column
// change or the entries' reset resets it.
//
// Role: entries, the row's entries as a list of maps, each with the entry's
// index among the shown entries and the entry roles a tile draws.
class CloudFileGridRows : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CloudFileListModel *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)

public:
    enum Role {
        EntriesRole = Qt::UserRole + 1,
    };
    Q_ENUM(Role)

    explicit CloudFileGridRows(QObject *parent = nullptr);
    ~CloudFileGridRows() override;

    CloudFileListModel *source() const;
    void setSource(CloudFileListModel *source);
    int columns() const { return m_columns; }
    void setColumns(int columns);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void sourceChanged();
    void columnsChanged();

private:
    int rowsFor(int entries) const { return (entries + m_columns - 1) / m_columns; }
    void reload();
    void entriesInserted(int first);
    void entriesRemoved(int first);
    void entriesChanged(int first, int last);

    QPointer<CloudFileListModel> m_source;
    QList<QMetaObject::Connection> m_connections;
    int m_columns = 1;
    // The entries this model's rows stand for: the source's count as of the
    // last change it has told its views of.
    int m_entries = 0;
};
