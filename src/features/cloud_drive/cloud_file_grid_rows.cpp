/*
 * Regroups the flat list of a source model into rows of m_columns entries. The source's signals
 * arrive after its own count has changed, while m_entries still holds the old one; comparing the
 * two row counts tells how many whole rows to insert or remove at the end. Entries that merely
 * shift within the remaining rows are announced through entriesChanged. data() reads the source
 * afresh for each row, so no entry is cached here.
 */
#include "features/cloud_drive/cloud_file_grid_rows.h"

#include "features/cloud_drive/cloud_file_list_model.h"

#include <algorithm>

CloudFileGridRows::CloudFileGridRows(QObject *parent)
    : QAbstractListModel(parent)
{
}

CloudFileGridRows::~CloudFileGridRows() = default;

CloudFileListModel *CloudFileGridRows::source() const
{
    return m_source;
}

void CloudFileGridRows::setSource(CloudFileListModel *source)
{
    if (m_source == source) return;
    // The old source is cut off before the reset, or its later signals would be read against the
    // new source's count.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    beginResetModel();
    m_source = source;
    m_entries = source ? source->rowCount() : 0;
    endResetModel();
    if (source) {
        using M = QAbstractItemModel;
        m_connections = {
            connect(source, &M::rowsInserted, this, [this](const QModelIndex &, int first) { entriesInserted(first); }),
            connect(source, &M::rowsRemoved, this, [this](const QModelIndex &, int first) { entriesRemoved(first); }),
            connect(source, &M::dataChanged, this,
                    [this](const QModelIndex &from, const QModelIndex &to) { entriesChanged(from.row(), to.row()); }),
            connect(source, &M::rowsMoved, this, &CloudFileGridRows::reload),
            connect(source, &M::layoutChanged, this, &CloudFileGridRows::reload),
            connect(source, &M::modelReset, this, &CloudFileGridRows::reload),
            connect(source, &QObject::destroyed, this, [this] { setSource(nullptr); }),
        };
    }
    emit sourceChanged();
}

void CloudFileGridRows::setColumns(int columns)
{
    // At least one column, since rowsFor and entriesChanged divide by it.
    columns = std::max(columns, 1);
    if (m_columns == columns) return;
    beginResetModel();
    m_columns = columns;
    endResetModel();
    emit columnsChanged();
}

void CloudFileGridRows::reload()
{
    beginResetModel();
    m_entries = m_source ? m_source->rowCount() : 0;
    endResetModel();
}

// Entries from `first` on moved back: the rows from first's on show others,
// and whole rows more may follow.
void CloudFileGridRows::entriesInserted(int first)
{
    // With 3 columns, 7 entries fill 3 rows; when 5 more arrive, 12 entries need 4, so row 3 is
    // inserted and row 2, which held a single entry, is announced as changed.
    const int before = rowsFor(m_entries);
    const int after = rowsFor(m_source->rowCount());
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        // The count moves between begin and end, because rowCount is computed from it and must
        // match the signals.
        m_entries = m_source->rowCount();
        endInsertRows();
    } else {
        m_entries = m_source->rowCount();
    }
    // Stops at the last row that stood before, as inserted rows are read anew anyway. After 9
    // entries in full rows of 3, first is 9 and last is 8, so nothing is announced.
    entriesChanged(first, before * m_columns - 1);
}

// Entries from `first` on moved forward: the rows from first's on show
// others, and whole rows at the end may be gone.
void CloudFileGridRows::entriesRemoved(int first)
{
    // With 3 columns and 7 entries, removing entry 2 leaves 6: row 2 goes, and rows 0 and 1 are
    // announced since the entries behind the gap moved up.
    const int before = rowsFor(m_entries);
    const int after = rowsFor(m_source->rowCount());
    if (after < before) {
        beginRemoveRows({}, after, before - 1);
        m_entries = m_source->rowCount();
        endRemoveRows();
    } else {
        m_entries = m_source->rowCount();
    }
    entriesChanged(first, after * m_columns - 1);
}

void CloudFileGridRows::entriesChanged(int first, int last)
{
    const int firstRow = first / m_columns;
    // Clamped to the last row there is; with no rows left it is -1 and the check below returns.
    const int lastRow = std::min(last / m_columns, rowsFor(m_entries) - 1);
    if (first < 0 || firstRow > lastRow) return;
    emit dataChanged(index(firstRow), index(lastRow), {EntriesRole});
}

int CloudFileGridRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rowsFor(m_entries);
}

QVariant CloudFileGridRows::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || role != EntriesRole ||
        !m_source)
        return {};
    // The entry roles a tile draws, under the source's own role names.
    static const QList<int> kTileRoles = {
        CloudFileListModel::ObjectIdRole,  CloudFileListModel::NameRole,     CloudFileListModel::TypeRole,
        CloudFileListModel::TileImageRole, CloudFileListModel::IsFolderRole, CloudFileListModel::IsVideoRole,
        CloudFileListModel::IsStarredRole, CloudFileListModel::SelectedRole, CloudFileListModel::IconNameRole,
        CloudFileListModel::IconColorRole, CloudFileListModel::TypeNameRole,
    };
    const QHash<int, QByteArray> names = m_source->roleNames();
    QVariantList entries;
    const int first = index.row() * m_columns;
    // The last row may be short, and taking the smaller of the two counts keeps row within both
    // models while they differ.
    const int end = std::min(first + m_columns, std::min(m_entries, m_source->rowCount()));
    for (int row = first; row < end; ++row) {
        const QModelIndex entry = m_source->index(row);
        QVariantMap values{{QStringLiteral("index"), row}};
        for (const int tileRole : kTileRoles)
            values.insert(QString::fromLatin1(names.value(tileRole)), m_source->data(entry, tileRole));
        entries.append(values);
    }
    return entries;
}

QHash<int, QByteArray> CloudFileGridRows::roleNames() const
{
    return {{EntriesRole, "entries"}};
}
