/*
 * Presents a group's members and button cells as one flat list. The owner builds the cells with
 * the factory functions and hands the whole list to setCells, where KeyedRows matches them by key
 * and sends the row signals. data() and rowCount() answer from those same rows.
 */
#include "features/chat/group_member_grid_model.h"

using namespace Qt::StringLiterals;

namespace {
const QString &gridCellKey(const GroupMemberGridModel::Cell &cell)
{
    return cell.key;
}
} // namespace

GroupMemberGridModel::Cell GroupMemberGridModel::memberCell(const QString &userId, const QString &name,
                                                            const QString &avatar, bool isSelf)
{
    return {.key = userId, .kind = u"member"_s, .name = name, .avatar = avatar, .isSelf = isSelf};
}

GroupMemberGridModel::Cell GroupMemberGridModel::addCell()
{
    // The fixed key lets the button keep its row across updates: going from [a, +add] to [a, b,
    // +add] inserts one row at 1 and leaves the button's delegate alone.
    return {.key = u"+add"_s, .kind = u"add"_s};
}

GroupMemberGridModel::Cell GroupMemberGridModel::removeCell()
{
    return {.key = u"+remove"_s, .kind = u"remove"_s};
}

GroupMemberGridModel::GroupMemberGridModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_rows(gridCellKey)
{
}

GroupMemberGridModel::~GroupMemberGridModel() = default;

void GroupMemberGridModel::setCells(const QList<Cell> &cells)
{
    // Taken before the update, since swapping one member for another changes rows but not the
    // count.
    const int before = count();
    // Kind and object id are not compared: for cells made by the factories both follow from the
    // key, which matched cells share.
    m_rows.update(*this, cells, [](const Cell &was, const Cell &is, qsizetype, qsizetype) {
        QList<int> roles;
        if (was.name != is.name) roles.append(NameRole);
        if (was.avatar != is.avatar) roles.append(AvatarRole);
        if (was.isSelf != is.isSelf) roles.append(IsSelfRole);
        return roles;
    });
    if (count() != before) emit countChanged();
}

int GroupMemberGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant GroupMemberGridModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Cell &cell = m_rows.at(index.row());
    switch (role) {
    case KindRole:
        return cell.kind;
    case ObjectIdRole:
        // A button's key is no user id, so QML gets an empty string for it.
        return cell.kind == "member"_L1 ? cell.key : QString();
    case Qt::DisplayRole:
    case NameRole:
        return cell.name;
    case AvatarRole:
        return cell.avatar;
    case IsSelfRole:
        return cell.isSelf;
    default:
        return {};
    }
}

QHash<int, QByteArray> GroupMemberGridModel::roleNames() const
{
    return {{KindRole, "kind"},
            {ObjectIdRole, "objectId"},
            {NameRole, "name"},
            {AvatarRole, "avatar"},
            {IsSelfRole, "isSelf"}};
}
