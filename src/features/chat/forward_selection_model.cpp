/*
 * Answers QML's requests for the picker's rows and turns each newly handed list into row signals.
 * setRows gives the whole list to KeyedRows, which matches rows by key and asks the callback here
 * which roles of a surviving row changed. That callback and data() both read through roleValue, so
 * a role is reported exactly when the value a delegate would receive differs.
 */
#include "features/chat/forward_selection_model.h"

using namespace Qt::StringLiterals;

ForwardSelectionModel::ForwardSelectionModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

ForwardSelectionModel::~ForwardSelectionModel() = default;

void ForwardSelectionModel::setRows(const QList<ForwardRow> &rows)
{
    m_rows.update(*this, rows, [](const ForwardRow &before, const ForwardRow &after, qsizetype, qsizetype) {
        if (before == after) return QList<int>();
        QList<int> roles;
        // Starts after KeyRole because matched rows share their key: no renames are passed to
        // update. The loop needs the Role values to stay consecutive with ExpandedRole last; a
        // role added after it would not be reported. Ticking a contact changes only `selected`, so
        // the result is just SelectedRole.
        for (int role = KindRole; role <= ExpandedRole; ++role)
            if (roleValue(before, role) != roleValue(after, role)) roles.append(role);
        return roles;
    });
}

int ForwardSelectionModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ForwardSelectionModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    return roleValue(m_rows.at(index.row()), role);
}

QVariant ForwardSelectionModel::roleValue(const ForwardRow &row, int role)
{
    switch (role) {
    case KeyRole:
        return row.key;
    case KindRole:
        switch (row.kind) {
        case ForwardRow::Kind::header:
            return u"header"_s;
        case ForwardRow::Kind::fileTransfer:
            return u"fileTransfer"_s;
        case ForwardRow::Kind::user:
            return u"user"_s;
        case ForwardRow::Kind::conversation:
            return u"conversation"_s;
        case ForwardRow::Kind::empty:
            return u"empty"_s;
        }
        return {};
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case SubtitleRole:
        return row.subtitle;
    case AvatarRole:
        return row.avatar;
    case AvatarNameRole:
        return row.avatarName;
    case SelectedRole:
        return row.selected;
    case ExpandedRole:
        return row.expanded;
    default:
        return {};
    }
}

QHash<int, QByteArray> ForwardSelectionModel::roleNames() const
{
    return {{KeyRole, "key"},         {KindRole, "kind"},         {TitleRole, "title"},
            {SubtitleRole, "subtitle"}, {AvatarRole, "avatar"},     {AvatarNameRole, "avatarName"},
            {SelectedRole, "selected"}, {ExpandedRole, "expanded"}};
}
