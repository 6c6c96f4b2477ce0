/*
 * Serves a flat list of deleted files to QML, one row per file. The data method answers from the
 * row's entry, taking icon, colour, time and size texts from the static helpers of
 * RecycleBinPageState, and setFiles swaps the whole list in one reset.
 */
#include "features/cloud_drive/recycle_bin_list_model.h"

#include "core/utils/clock.h"
#include "features/cloud_drive/recycle_bin_page_state.h"

using namespace Qt::StringLiterals;

int RecycleBinListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_files.size());
}

QVariant RecycleBinListModel::data(const QModelIndex &index, int role) const
{
    // An invalid, out-of-range or child index gives an empty value, so at() below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const CloudFileModel &file = m_files.at(index.row());
    switch (role) {
    case ObjectIdRole:
        return file.objectId;
    case NameRole:
        return file.name;
    case IconNameRole:
        return RecycleBinPageState::typeIcon(file.type);
    case IconColorRole:
        return RecycleBinPageState::typeColor(file.type);
    case TimeTextRole:
        return u"删除于 "_s + RecycleBinPageState::formatRelativeTime(file.updatedAt, now());
    case SizeTextRole:
        return RecycleBinPageState::sizeText(file.fileSize);
    default:
        return {};
    }
}

QHash<int, QByteArray> RecycleBinListModel::roleNames() const
{
    return {{ObjectIdRole, "objectId"},   {NameRole, "name"},         {IconNameRole, "iconName"},
            {IconColorRole, "iconColor"}, {TimeTextRole, "timeText"}, {SizeTextRole, "sizeText"}};
}

void RecycleBinListModel::setFiles(QList<CloudFileModel> files)
{
    // Compared before the move below replaces the old list; the signal waits until the reset is
    // over, so listeners read the new count.
    const bool countMoves = files.size() != m_files.size();
    beginResetModel();
    m_files = std::move(files);
    endResetModel();
    if (countMoves) emit countChanged();
}
