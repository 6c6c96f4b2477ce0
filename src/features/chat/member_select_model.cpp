#include "features/chat/member_select_model.h"

using namespace Qt::StringLiterals;

MemberSelectModel::MemberSelectModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

MemberSelectModel::~MemberSelectModel() = default;

QVariantList MemberSelectModel::members() const
{
    QVariantList values;
    values.reserve(m_members.size());
    for (const UserModel &user : m_members)
        values.append(QVariant::fromValue(user));
    return values;
}

void MemberSelectModel::setMembers(const QVariantList &members)
{
    beginResetModel();
    m_members.clear();
    for (const QVariant &value : members)
        if (value.metaType() == QMetaType::fromType<UserModel>()) m_members.append(value.value<UserModel>());
    m_rows.clear();
    for (qsizetype i = 0; i < m_members.size(); ++i)
        if (matches(m_members.at(i))) m_rows.append(i);
    m_selectedIds.clear();
    endResetModel();
    emit membersChanged();
    emit countChanged();
    emit selectionChanged();
}

void MemberSelectModel::setRemarkNames(const QVariantMap &remarkNames)
{
    if (m_remarkNames == remarkNames) return;
    m_remarkNames = remarkNames;
    if (!m_rows.isEmpty()) emit dataChanged(index(0), index(int(m_rows.size()) - 1), {RemarkNameRole});
    emit remarkNamesChanged();
}

void MemberSelectModel::setSearchText(const QString &text)
{
    if (m_searchText == text) return;
    m_searchText = text;
    // The rows stay in candidate order: walk the candidates once, removing
    // and inserting row by row.
    qsizetype row = 0;
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        const bool shown = row < m_rows.size() && m_rows.at(row) == i;
        const bool match = matches(m_members.at(i));
        if (shown && !match) {
            beginRemoveRows({}, int(row), int(row));
            m_rows.removeAt(row);
            endRemoveRows();
        } else if (!shown && match) {
            beginInsertRows({}, int(row), int(row));
            m_rows.insert(row, i);
            endInsertRows();
            ++row;
        } else if (shown) {
            ++row;
        }
    }
    emit searchTextChanged();
    emit countChanged();
    emit selectionChanged();
}

bool MemberSelectModel::isAllSelected() const
{
    if (m_rows.isEmpty()) return false;
    for (const qsizetype i : m_rows)
        if (!m_selectedIds.contains(m_members.at(i).objectId)) return false;
    return true;
}

void MemberSelectModel::toggle(int row)
{
    if (row < 0 || row >= m_rows.size()) return;
    const QString id = m_members.at(m_rows.at(row)).objectId;
    setSelected(id, !m_selectedIds.contains(id));
    emit selectionChanged();
}

void MemberSelectModel::toggleSelectAll()
{
    const bool select = !isAllSelected();
    for (const qsizetype i : std::as_const(m_rows))
        setSelected(m_members.at(i).objectId, select);
    emit selectionChanged();
}

QVariantList MemberSelectModel::chosenUsers() const
{
    QVariantList chosen;
    for (const UserModel &user : m_members)
        if (m_selectedIds.contains(user.objectId)) chosen.append(QVariant::fromValue(user));
    return chosen;
}

int MemberSelectModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MemberSelectModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const UserModel &user = m_members.at(m_rows.at(index.row()));
    switch (role) {
    case Qt::DisplayRole:
    case NicknameRole:
        return user.nickname;
    case ObjectIdRole:
        return user.objectId;
    case AvatarRole:
        return user.avatar;
    case RemarkNameRole: {
        const QString remark = m_remarkNames.value(user.objectId).toString();
        return remark.isEmpty() || remark == user.nickname ? QString() : remark;
    }
    case SelectedRole:
        return m_selectedIds.contains(user.objectId);
    default:
        return {};
    }
}

QHash<int, QByteArray> MemberSelectModel::roleNames() const
{
    return {{ObjectIdRole, "objectId"},
            {NicknameRole, "nickname"},
            {AvatarRole, "avatar"},
            {RemarkNameRole, "remarkName"},
            {SelectedRole, "selected"}};
}

bool MemberSelectModel::matches(const UserModel &user) const
{
    return m_searchText.isEmpty() || user.nickname.toLower().contains(m_searchText.toLower());
}

void MemberSelectModel::setSelected(const QString &id, bool selected)
{
    const bool changed = selected ? !m_selectedIds.contains(id) : m_selectedIds.contains(id);
    if (!changed) return;
    if (selected)
        m_selectedIds.insert(id);
    else
        m_selectedIds.remove(id);
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        if (m_members.at(m_rows.at(row)).objectId != id) continue;
        const QModelIndex changedIndex = index(int(row));
        emit dataChanged(changedIndex, changedIndex, {SelectedRole});
    }
}
