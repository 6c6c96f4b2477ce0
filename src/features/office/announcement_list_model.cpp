#include "features/office/announcement_list_model.h"

#include "core/utils/clock.h"
#include "features/office/announcement_list_texts.h"
#include "shared/widgets/html_content.h"

using namespace Qt::StringLiterals;

AnnouncementListModel::AnnouncementListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int AnnouncementListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant AnnouncementListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const AnnouncementItem &item = m_items.at(index.row());
    switch (role) {
    case ObjectIdRole:
        return item.objectId;
    case TitleRole:
        return item.title;
    case ExcerptRole:
        return item.content.isEmpty() ? QString() : HtmlContent::toPlainText(item.content);
    case TimeTextRole:
        return item.createdAt ? AnnouncementListTexts::formatAnnouncementTime(toLocalTime(item.createdAt->toDateTime()),
                                                                               toLocalTime(now()))
                              : QString();
    case TimeIsTodayRole:
        return item.createdAt
               && AnnouncementListTexts::isToday(toLocalTime(item.createdAt->toDateTime()), toLocalTime(now()));
    case AttachmentSummaryRole:
        return AnnouncementListTexts::attachmentSummary(item);
    case ForAllRole:
        return item.targetType == "all"_L1;
    case TargetTextRole:
        return item.targetText();
    case IsReadRole:
        return item.isRead;
    case ReadTextRole:
        return item.isRead && item.readAt ? AnnouncementListTexts::formatDateTime(*item.readAt) + u" 已读"_s
                                          : QString();
    case MarkingRole:
        return m_marking.contains(item.objectId);
    default:
        return {};
    }
}

QHash<int, QByteArray> AnnouncementListModel::roleNames() const
{
    return {
        {ObjectIdRole, "objectId"},
        {TitleRole, "title"},
        {ExcerptRole, "excerpt"},
        {TimeTextRole, "timeText"},
        {TimeIsTodayRole, "timeIsToday"},
        {AttachmentSummaryRole, "attachmentSummary"},
        {ForAllRole, "forAll"},
        {TargetTextRole, "targetText"},
        {IsReadRole, "isRead"},
        {ReadTextRole, "readText"},
        {MarkingRole, "marking"},
    };
}

void AnnouncementListModel::setItems(const QList<AnnouncementItem> &items)
{
    beginResetModel();
    m_items = items;
    endResetModel();
}

void AnnouncementListModel::append(const QList<AnnouncementItem> &items)
{
    if (items.isEmpty()) return;
    const int first = int(m_items.size());
    beginInsertRows({}, first, first + int(items.size()) - 1);
    m_items.append(items);
    endInsertRows();
}

void AnnouncementListModel::remove(const QString &objectId)
{
    for (int row = int(m_items.size()) - 1; row >= 0; --row) {
        if (m_items.at(row).objectId != objectId) continue;
        beginRemoveRows({}, row, row);
        m_items.removeAt(row);
        endRemoveRows();
    }
}

void AnnouncementListModel::markRead(const QString &objectId, const IsoDateTime &time)
{
    for (AnnouncementItem &item : m_items)
        if (item.objectId == objectId) item = item.copyWith(time);
    rowsChanged(objectId, {IsReadRole, ReadTextRole});
}

void AnnouncementListModel::setMarking(const QString &objectId, bool marking)
{
    if (marking == m_marking.contains(objectId)) return;
    if (marking)
        m_marking.insert(objectId);
    else
        m_marking.remove(objectId);
    rowsChanged(objectId, {MarkingRole});
}

void AnnouncementListModel::rowsChanged(const QString &objectId, const QList<int> &roles)
{
    for (int row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row).objectId != objectId) continue;
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed, roles);
    }
}
