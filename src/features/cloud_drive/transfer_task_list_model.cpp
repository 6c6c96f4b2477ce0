/*
 * Serves a list of transfer records to Qt views, one row per record and one role per field. The
 * list changes only through setTasks, prepend, replace and removeAt, which pair each edit of
 * m_tasks with the notifications a QAbstractListModel owes its views. A row found by indexOf or
 * firstWithStatus can go straight to replace or removeAt, since both ignore a row out of range,
 * the -1 of a failed lookup included.
 */
#include "features/cloud_drive/transfer_task_list_model.h"

using namespace Qt::StringLiterals;

int TransferTaskListModel::rowCount(const QModelIndex &parent) const
{
    // Only the invalid root index has rows; answering the size for a valid parent would make each
    // record look like a tree node.
    return parent.isValid() ? 0 : int(m_tasks.size());
}

QVariant TransferTaskListModel::data(const QModelIndex &index, int role) const
{
    // Refuses an index of another model, a row past the end or a child index, so the at() below
    // stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const TransferTaskModel &task = m_tasks.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case FileNameRole:
        return task.fileName;
    case TaskIdRole:
        return task.taskId;
    case TypeRole:
        return task.type.name();
    case StatusRole:
        // Goes out as a plain int in the enum's order, from 0 for pending to 4 for cancelled.
        return int(TransferStatus::Value(task.status));
    case StatusNameRole:
        return task.status.name();
    case FileSizeRole:
        return task.fileSize;
    case ProgressRole:
        return task.progress;
    case ErrorMessageRole:
        return task.errorMessage.value_or(QString());
    case CreatedAtRole:
        return task.createdAt;
    case CompletedAtRole:
        return task.completedAt.value_or(QDateTime());
    case UrlRole:
        return task.url.value_or(QString());
    case SavePathRole:
        return task.savePath.value_or(QString());
    case ParentIdRole:
        return task.parentId.value_or(QString());
    case DownloadCountRole:
        return task.downloadCount;
    case IsSharedRole:
        return task.isShared;
    case ShareUrlRole:
        return task.shareUrl.value_or(QString());
    default:
        return {};
    }
}

QHash<int, QByteArray> TransferTaskListModel::roleNames() const
{
    return {
        {TaskIdRole, "taskId"},
        {TypeRole, "type"},
        {StatusRole, "status"},
        {StatusNameRole, "statusName"},
        {FileNameRole, "fileName"},
        {FileSizeRole, "fileSize"},
        {ProgressRole, "progress"},
        {ErrorMessageRole, "errorMessage"},
        {CreatedAtRole, "createdAt"},
        {CompletedAtRole, "completedAt"},
        {UrlRole, "url"},
        {SavePathRole, "savePath"},
        {ParentIdRole, "parentId"},
        {DownloadCountRole, "downloadCount"},
        {IsSharedRole, "isShared"},
        {ShareUrlRole, "shareUrl"},
    };
}

int TransferTaskListModel::indexOf(const QString &taskId) const
{
    for (qsizetype row = 0; row < m_tasks.size(); ++row)
        if (m_tasks.at(row).taskId == taskId) return int(row);
    return -1;
}

int TransferTaskListModel::firstWithStatus(TransferStatus status) const
{
    for (qsizetype row = 0; row < m_tasks.size(); ++row)
        if (m_tasks.at(row).status == status) return int(row);
    return -1;
}

void TransferTaskListModel::setTasks(QList<TransferTaskModel> tasks)
{
    // Compared before the move, while m_tasks still holds the old list. A new list of the same
    // length resets the views but emits no countChanged.
    const bool countChanges = tasks.size() != m_tasks.size();
    beginResetModel();
    m_tasks = std::move(tasks);
    endResetModel();
    if (countChanges) emit countChanged();
}

void TransferTaskListModel::prepend(const TransferTaskModel &task)
{
    // Views must hear of the new row before the list grows; the row range is inclusive, so 0, 0
    // means one row at the top.
    beginInsertRows({}, 0, 0);
    m_tasks.prepend(task);
    endInsertRows();
    emit countChanged();
}

void TransferTaskListModel::replace(int row, const TransferTaskModel &task)
{
    // The equality covers every field of the record, so an update that changes nothing causes no
    // repaint.
    if (row < 0 || row >= m_tasks.size() || m_tasks.at(row) == task) return;
    m_tasks[row] = task;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
}

void TransferTaskListModel::removeAt(int row)
{
    if (row < 0 || row >= m_tasks.size()) return;
    beginRemoveRows({}, row, row);
    m_tasks.removeAt(row);
    endRemoveRows();
    emit countChanged();
}
