/*
 * Serves cloud drive entries to QML as a flat list. The rows live in a KeyedRows that is updated
 * from each new list, while the selected ids are kept apart in m_selected and joined in when a
 * role is read. Both data() and the comparison in setFiles go through roleValue, so a change is
 * judged by the values a view would read.
 */
#include "features/cloud_drive/cloud_file_list_model.h"

#include "features/cloud_drive/cloud_file_presentation.h"

using namespace Qt::StringLiterals;

// The trailing return type makes the key a reference into the entry; without it the lambda would
// return a copy of the id.
CloudFileListModel::CloudFileListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_rows([](const CloudFileModel &file) -> const QString & { return file.objectId; })
{
}

CloudFileListModel::~CloudFileListModel() = default;

void CloudFileListModel::setFiles(const QList<CloudFileModel> &files)
{
    const int previousCount = count();
    // Equal entries report no roles. The range ends at TypeNameRole, before SelectedRole, because
    // selection comes from m_selected and not from the entry.
    m_rows.update(*this, files, [this](const CloudFileModel &before, const CloudFileModel &after, qsizetype, qsizetype) {
        if (before == after) return QList<int>();
        return changedRowRoles(FileRole, ObjectIdRole, TypeNameRole,
                               [&](int role) { return roleValue(before, role) != roleValue(after, role); });
    });
    if (count() != previousCount) emit countChanged();
}

void CloudFileListModel::clear()
{
    // An already empty list gives neither a reset nor a countChanged.
    if (count() == 0) return;
    m_rows.reset(*this, {});
    emit countChanged();
}

void CloudFileListModel::setSelectedIds(const QSet<QString> &ids)
{
    // The new set is in place before the first signal, so a view that reads the role at once gets
    // the new mark. Going from {a, b} to {b, c} signals the rows of a and c and leaves b alone.
    const QSet<QString> before = std::exchange(m_selected, ids);
    for (int row = 0; row < count(); ++row) {
        const QString &id = m_rows.at(row).objectId;
        if (before.contains(id) != m_selected.contains(id))
            emit dataChanged(index(row), index(row), {SelectedRole});
    }
}

int CloudFileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant CloudFileListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    return roleValue(m_rows.at(index.row()), role);
}

// Takes an entry rather than a row, so setFiles can evaluate the old and the new version side by
// side.
QVariant CloudFileListModel::roleValue(const CloudFileModel &file, int role) const
{
    const bool folder = file.type == CloudFileType::folder;
    const QString thumbnail = file.thumbnailUrl.value_or(QString());
    switch (role) {
    case FileRole:
        return QVariant::fromValue(file);
    case ObjectIdRole:
        return file.objectId;
    case NameRole:
        return file.name;
    case TypeRole:
        return file.type.name();
    case IsFolderRole:
        return folder;
    case IsStarredRole:
        return file.isStarred;
    case SubtitleRole: {
        const QString separator = u" · "_s;
        const QString time = CloudFilePresentation::formatDateTime(file.updatedAt);
        if (folder) return u"文件夹"_s + separator + time;
        return CloudFilePresentation::fileTypeName(file.type) + separator +
               CloudFilePresentation::formatFileSize(file.fileSize) + separator + time;
    }
    case PictureRole:
        // A row shows a thumbnail only for images and videos that have one.
        return (file.type == CloudFileType::image || file.type == CloudFileType::video) ? thumbnail : QString();
    case TileImageRole:
        // A tile draws an image from its thumbnail, else its content; a video only from its thumbnail.
        if (file.type == CloudFileType::image) return thumbnail.isEmpty() ? file.url : thumbnail;
        if (file.type == CloudFileType::video) return thumbnail;
        return QString();
    case IsVideoRole:
        return file.type == CloudFileType::video;
    case IconNameRole:
        return folder ? u"folder"_s : CloudFilePresentation::fileIconName(file.type);
    case IconColorRole:
        return CloudFilePresentation::fileIconColor(file.type);
    case TypeNameRole:
        return CloudFilePresentation::fileTypeName(file.type);
    case SelectedRole:
        return m_selected.contains(file.objectId);
    default:
        return {};
    }
}

QHash<int, QByteArray> CloudFileListModel::roleNames() const
{
    // CloudFileGridRows uses these names as the keys of its tile maps, so renaming one changes
    // what the grid's tiles read too.
    return {{FileRole, "file"},          {ObjectIdRole, "objectId"},   {NameRole, "name"},
            {TypeRole, "type"},          {IsFolderRole, "isFolder"},   {IsStarredRole, "isStarred"},
            {SubtitleRole, "subtitle"},  {PictureRole, "picture"},     {TileImageRole, "tileImage"},
            {IsVideoRole, "isVideo"},    {IconNameRole, "iconName"},   {IconColorRole, "iconColor"},
            {TypeNameRole, "typeName"},  {SelectedRole, "selected"}};
}
