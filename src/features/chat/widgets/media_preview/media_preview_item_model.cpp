/*
 * Presents messages or cloud files as one list of gallery rows, so the view need not know where an
 * item came from. Both setters turn their source into the same item form and replace the whole
 * list through setItems. What a row shows is not stored but worked out from its content and the
 * page states passed in by setPageStates. Changes of state or user compare the derived values
 * before and after, and announce only the rows that differ.
 */
#include "features/chat/widgets/media_preview/media_preview_item_model.h"

#include "core/models/cloud_file_model.h"
#include "core/models/message_model.h"
#include "features/media_preview/media_preview_adapter.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// "fileSize" of a content map: a number of bytes, its fraction dropped; none
// for anything else.
std::optional<qint64> previewContentFileSize(const QJsonObject &content)
{
    const QJsonValue value = content.value("fileSize"_L1);
    if (!value.isDouble()) return std::nullopt;
    // A size of 1536.7 becomes 1536. toInteger gives its default for a number with a fraction,
    // which is why the truncated value is passed as that default.
    const double bytes = std::trunc(value.toDouble());
    // Converting a double outside the qint64 range, which ends near 9.22e18, is undefined, so
    // larger values count as unknown.
    if (!std::isfinite(bytes) || std::abs(bytes) >= 9.0e18) return std::nullopt;
    return value.toInteger(qint64(bytes));
}

// A missing key and a value of another type both give an empty string.
QString previewContentText(const QJsonObject &content, QLatin1StringView key)
{
    const QJsonValue value = content.value(key);
    return value.isString() ? value.toString() : QString();
}
} // namespace

MediaPreviewItemModel::MediaPreviewItemModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void MediaPreviewItemModel::setMessages(const QList<MessageModel> &messages)
{
    QList<Item> items;
    items.reserve(messages.size());
    for (const MessageModel &message : messages)
        items.append(
            Item{message.objectId, message.userId, message.content, previewContentFileSize(message.content), true});
    setItems(std::move(items));
}

// Cloud files carry no sender and are marked as not being messages, so isOwn is false for them
// whoever is signed in. Their size comes from the model, not from the content map.
void MediaPreviewItemModel::setCloudFiles(const QList<CloudFileModel> &files)
{
    QList<Item> items;
    items.reserve(files.size());
    for (const CloudFileModel &file : files)
        items.append(Item{file.objectId, QString(),
                          QJsonObject::fromVariantMap(MediaPreviewAdapter::fromCloudFile(file)), file.fileSize, false});
    setItems(std::move(items));
}

// Rows are removed and inserted rather than the model being reset. Each step is skipped when it
// has no rows, because a range from 0 to -1 is not valid.
void MediaPreviewItemModel::setItems(QList<Item> items)
{
    if (!m_items.isEmpty()) {
        beginRemoveRows({}, 0, int(m_items.size()) - 1);
        m_items.clear();
        endRemoveRows();
    }
    if (!items.isEmpty()) {
        beginInsertRows({}, 0, int(items.size()) - 1);
        m_items = std::move(items);
        endInsertRows();
    }
    emit countChanged();
}

// If the current index moves from 1 to 2 while media is ready and the loaded index stays the same,
// no kind changes and no row is announced.
void MediaPreviewItemModel::setPageStates(const PageStates &states)
{
    if (states == m_states) return;
    // The kinds must be collected before the new states are stored, since pageKindAt reads
    // m_states.
    QStringList before;
    before.reserve(m_items.size());
    for (int row = 0; row < count(); ++row)
        before.append(pageKindAt(row));
    m_states = states;
    QList<int> changed;
    for (int row = 0; row < count(); ++row)
        if (pageKindAt(row) != before.at(row)) changed.append(row);
    emitRowsChanged(changed, {PageKindRole});
}

void MediaPreviewItemModel::setCurrentUserId(const QString &userId)
{
    if (userId == m_currentUserId) return;
    QList<bool> before;
    for (const Item &item : std::as_const(m_items))
        before.append(isOwn(item));
    m_currentUserId = userId;
    QList<int> changed;
    for (int row = 0; row < count(); ++row)
        if (isOwn(m_items.at(row)) != before.at(row)) changed.append(row);
    // Both roles depend on isOwn, so they change together.
    emitRowsChanged(changed, {OwnRole, PreferLocalFileRole});
}

void MediaPreviewItemModel::emitRowsChanged(const QList<int> &rows, const QList<int> &roles)
{
    for (const int row : rows)
        emit dataChanged(index(row), index(row), roles);
}

bool MediaPreviewItemModel::isOwn(const Item &item) const
{
    // An empty user id never matches, so messages without a sender do not become the user's own
    // before the id is known.
    return item.isMessage && !m_currentUserId.isEmpty() && item.senderId == m_currentUserId;
}

QString MediaPreviewItemModel::typeAt(int row) const
{
    if (row < 0 || row >= count()) return QString();
    return previewContentText(m_items.at(row).content, "type"_L1);
}

QString MediaPreviewItemModel::objectIdAt(int row) const
{
    return row >= 0 && row < count() ? m_items.at(row).objectId : QString();
}

// Decides which page a row shows; the order of the checks matters. An index outside the list gives
// an empty kind.
QString MediaPreviewItemModel::pageKindAt(int row) const
{
    if (row < 0 || row >= count()) return QString();
    const QString type = typeAt(row);
    const bool loaded = row == m_states.loadedIndex;
    // A file card draws from the content alone: it shows while the file's
    // copy is fetched into the cache.
    if (type == "file"_L1) return u"file"_s;
    // Only the current row waits for readiness. With row 2 current and not ready, an image in row
    // 3 can still show its thumbnail.
    if (row == m_states.currentIndex && !m_states.mediaReady) return u"loading"_s;
    if (type == "image"_L1) {
        // Only the item that loaded decodes its whole picture; its neighbours
        // stand in with their thumbnails.
        if (loaded) return u"image"_s;
        return previewContentText(m_items.at(row).content, "thumbnail"_L1).isEmpty() ? u"loading"_s : u"thumbnail"_s;
    }
    // Video needs both the loaded row and a video output; until then it shows as loading. Audio
    // below needs neither, as its page has no picture to wait for.
    if (type == "video"_L1) return loaded && m_states.hasVideoOutput ? u"video"_s : u"loading"_s;
    if (type == "audio"_L1 || type == "music"_L1) return u"music"_s;
    return u"unsupported"_s;
}

QString MediaPreviewItemModel::fileNameAt(int row) const
{
    if (row < 0 || row >= count()) return QString();
    const QJsonValue name = m_items.at(row).content.value("fileName"_L1);
    // A name that is present but empty is kept as it is; the substitute is only for a missing name
    // or one that is not a string.
    if (name.isString()) return name.toString();
    const QString type = typeAt(row);
    return type == "audio"_L1 || type == "music"_L1 ? u"未知音频"_s : u"未知文件"_s;
}

QString MediaPreviewItemModel::labelAt(int row) const
{
    const QString type = typeAt(row);
    if (type == "image"_L1) return u"图片"_s;
    if (type == "video"_L1) return u"视频"_s;
    if (type == "audio"_L1 || type == "music"_L1 || type == "file"_L1) return fileNameAt(row);
    return u"不支持的媒体类型"_s;
}

int MediaPreviewItemModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant MediaPreviewItemModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes, rows outside the list and indexes with a parent, so the access
    // below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Item &item = m_items.at(index.row());
    switch (role) {
    case ObjectIdRole:
        return item.objectId;
    case TypeRole:
        return typeAt(index.row());
    case PathRole:
        // A cloud file has no copy of the user's own: its address stands in,
        // which the picture view only reads from disk when such a file exists.
        return previewContentText(item.content, item.isMessage ? "path"_L1 : "url"_L1);
    case UrlRole:
        return previewContentText(item.content, "url"_L1);
    case ThumbnailRole:
        return previewContentText(item.content, "thumbnail"_L1);
    case FileNameRole:
        return fileNameAt(index.row());
    case FileSizeRole:
        // An unknown size is an invalid QVariant, which keeps it apart from a real size of 0.
        return item.fileSize ? QVariant(*item.fileSize) : QVariant();
    case OwnRole:
        return isOwn(item);
    case PreferLocalFileRole:
        // True for each cloud file and for the user's own messages, the rows whose path role may
        // name a file on this device.
        return !item.isMessage || isOwn(item);
    case PageKindRole:
        return pageKindAt(index.row());
    case LabelRole:
        return labelAt(index.row());
    default:
        return {};
    }
}

// These names are how QML delegates reach the roles, so renaming one here means changing the
// delegates that use it.
QHash<int, QByteArray> MediaPreviewItemModel::roleNames() const
{
    return {
        {ObjectIdRole, "objectId"},
        {TypeRole, "type"},
        {PathRole, "path"},
        {UrlRole, "url"},
        {ThumbnailRole, "thumbnail"},
        {FileNameRole, "fileName"},
        {FileSizeRole, "fileSize"},
        {OwnRole, "own"},
        {PageKindRole, "pageKind"},
        {LabelRole, "label"},
        {PreferLocalFileRole, "preferLocalFile"},
    };
}
