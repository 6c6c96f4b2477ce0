/*
 * Keeps a picker's candidates, search matches and chosen ids and shows them as list rows.
 * Filtering is the path that rebuilds the rows: it picks the matching users, groups them under
 * letter headers and hands the flat result to KeyedRows, which updates the rows shown. Choosing
 * takes a shorter path that leaves the rows in place, announces the selected role and refreshes
 * the strip of chosen users. The chosen ids are held apart from the candidates, so a choice
 * outlives a search that hides the user and a change of the candidate list.
 */
#include "features/chat/member_select_model.h"

#include "features/contacts/contact_provider.h"

#include <QQuickWindow>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QString &userRowKey(const UserModel &user)
{
    return user.objectId;
}
} // namespace

UserListModel::UserListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_rows(userRowKey)
{
}

UserListModel::~UserListModel() = default;

void UserListModel::setUsers(const QList<UserModel> &users)
{
    // Read before the update, so that swapping one user for another, which leaves the size alone,
    // emits no countChanged.
    const int before = count();
    m_rows.update(*this, users, [this](const UserModel &was, const UserModel &is, qsizetype, qsizetype) {
        // A changed user: every role may show it.
        return was == is ? QList<int>() : roleNames().keys();
    });
    if (count() != before) emit countChanged();
}

int UserListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant UserListModel::data(const QModelIndex &index, int role) const
{
    // Turns away invalid, foreign and out-of-range indexes, so the row access below needs no
    // bounds check of its own.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const UserModel &user = m_rows.at(index.row());
    switch (role) {
    case ObjectIdRole:
        return user.objectId;
    case Qt::DisplayRole:
    case NicknameRole:
        return user.nickname;
    case AvatarRole:
        return user.avatar;
    default:
        return {};
    }
}

QHash<int, QByteArray> UserListModel::roleNames() const
{
    return {{ObjectIdRole, "objectId"}, {NicknameRole, "nickname"}, {AvatarRole, "avatar"}};
}

// The explicit return type of the key function makes it hand out the row's own key instead of a
// copy. The strip is a child object and goes with this model.
MemberSelectModel::MemberSelectModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_rows([](const Row &row) -> const QString & { return row.key; })
    , m_strip(new UserListModel(this))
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

// Leaves the chosen ids alone: one without a candidate still counts as selected and shows in the
// strip once its user is handed in. Before the first filtering only the strip follows, which keeps
// the costly grouping out of the page's opening.
void MemberSelectModel::setMembers(const QVariantList &members)
{
    m_members.clear();
    // The type must be exactly UserModel; other values are dropped without notice.
    for (const QVariant &value : members)
        if (value.metaType() == QMetaType::fromType<UserModel>()) m_members.append(value.value<UserModel>());
    emit membersChanged();
    if (m_filled)
        filterMembers(m_searchText);
    else
        m_strip->setUsers(stripUsers());
}

void MemberSelectModel::setSelectedIds(const QStringList &ids)
{
    // Starts from the old choice and gains the new ids, so rows on both sides are announced: going
    // from a, b to b, c gives a, b, c, and the row of a loses its mark.
    QSet<QString> changed = m_chosen;
    m_chosenOrder.clear();
    m_chosen.clear();
    for (const QString &id : ids) {
        // A repeated id keeps its first place: a, b, a becomes a, b.
        if (m_chosen.contains(id)) continue;
        m_chosenOrder.append(id);
        m_chosen.insert(id);
        changed.insert(id);
    }
    selectionDidChange(changed);
}

void MemberSelectModel::setRemarkNames(const QVariantMap &remarkNames)
{
    if (m_remarkNames == remarkNames) return;
    m_remarkNames = remarkNames;
    // Without rows there is no valid index to announce.
    if (!m_rows.values().isEmpty()) emit dataChanged(index(0), index(rowCount() - 1), {RemarkNameRole});
    emit remarkNamesChanged();
}

// Runs in full even when the text is unchanged, because setMembers and fillAfterNextFrame call it
// with the current text to rebuild the rows. The text must be stored before the loop, as matches()
// reads it from the member.
void MemberSelectModel::filterMembers(const QString &text)
{
    const bool textChanged = m_searchText != text;
    const bool wasFilled = m_filled;
    m_searchText = text;
    m_filled = true;
    m_filtered.clear();
    for (const UserModel &user : std::as_const(m_members))
        if (matches(user) && isListed(user)) m_filtered.append(user);

    m_rows.update(*this, rowsOf(m_filtered), [this](const Row &was, const Row &is, qsizetype, qsizetype) {
        QList<int> roles;
        if (was == is) return roles;
        // Relies on the roles being numbered without gaps from the first to the last; a role added
        // behind DividerAfterRole needs a new end here. When a user lands below the former last
        // row, that row reports only its divider.
        for (int role = IsHeaderRole; role <= DividerAfterRole; ++role)
            if (roleValue(was, role) != roleValue(is, role)) roles.append(role);
        return roles;
    });
    m_strip->setUsers(stripUsers());

    // These signals come last, so their handlers find rows, count and strip already in step.
    if (textChanged) emit searchTextChanged();
    if (!wasFilled) emit filledChanged();
    emit countChanged();
    // Whether all matching users are chosen depends on which match.
    emit selectionChanged();
}

// Repeated calls before the frame connect only once, thanks to m_fillPending. A null window
// changes nothing, so a later call can still fill the list.
void MemberSelectModel::fillAfterNextFrame(QQuickWindow *window)
{
    if (m_filled || m_fillPending || !window) return;
    m_fillPending = true;
    // Queued: the frame may be swapped on the render thread.
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            m_fillPending = false;
            // A search typed before the frame has filled the list already.
            if (!m_filled) filterMembers(m_searchText);
        },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    // Asks for a frame; a window with nothing to redraw might otherwise swap none, and the list
    // would stay empty.
    window->update();
}

bool MemberSelectModel::isAllSelected() const
{
    // std::all_of is true for an empty range, which would report everything chosen when nobody
    // matches.
    if (m_filtered.isEmpty()) return false;
    return std::all_of(m_filtered.cbegin(), m_filtered.cend(),
                       [this](const UserModel &user) { return m_chosen.contains(user.objectId); });
}

void MemberSelectModel::toggle(int row)
{
    const std::optional<Row> value = m_rows.valueAt(row);
    if (!value || value->isHeader) return;
    toggleId(value->user.objectId);
}

void MemberSelectModel::toggleId(const QString &id)
{
    setChosen(id, !m_chosen.contains(id));
    selectionDidChange({id});
}

void MemberSelectModel::toggleSelectAll()
{
    // Decided once, before the loop changes the answer. With 3 of 5 matches chosen, the 3 keep
    // their places in the order and the other 2 are appended.
    const bool choose = !isAllSelected();
    QSet<QString> ids;
    for (const UserModel &user : std::as_const(m_filtered)) {
        setChosen(user.objectId, choose);
        ids.insert(user.objectId);
    }
    selectionDidChange(ids);
}

QVariantList MemberSelectModel::chosenUsers() const
{
    QVariantList chosen;
    for (const UserModel &user : m_members)
        if (m_chosen.contains(user.objectId)) chosen.append(QVariant::fromValue(user));
    return chosen;
}

int MemberSelectModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MemberSelectModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Row &row = m_rows.at(index.row());
    if (role == Qt::DisplayRole) return row.isHeader ? row.letter : row.user.nickname;
    return roleValue(row, role);
}

QHash<int, QByteArray> MemberSelectModel::roleNames() const
{
    return {{IsHeaderRole, "isHeader"}, {LetterRole, "letter"},
            {ObjectIdRole, "objectId"}, {NicknameRole, "nickname"},
            {AvatarRole, "avatar"},     {RemarkNameRole, "remarkName"},
            {SelectedRole, "selected"}, {DividerAfterRole, "dividerAfter"}};
}

// A subclass narrows the list here. A user left out is missing from m_filtered too, and so from
// the count and from select-all.
bool MemberSelectModel::isListed(const UserModel &) const
{
    return true;
}

QList<MemberGroup> MemberSelectModel::groupsOf(const QList<UserModel> &users) const
{
    return ContactProvider::getMembersByPinyin(users);
}

QList<UserModel> MemberSelectModel::stripUsers() const
{
    QList<UserModel> users;
    for (const UserModel &user : m_members)
        if (m_chosen.contains(user.objectId)) users.append(user);
    return users;
}

// Looks at the nickname only, not at the remark name: "AN" finds "Joanna".
bool MemberSelectModel::matches(const UserModel &user) const
{
    return m_searchText.isEmpty() || user.nickname.toLower().contains(m_searchText.toLower());
}

// Users 1 and 2 under "A" and user 3 under "B" become five rows: header A, 1, 2, header B, 3.
// Users 1 and 2 carry a divider; 3, being last, does not.
QList<MemberSelectModel::Row> MemberSelectModel::rowsOf(const QList<UserModel> &users) const
{
    QList<MemberGroup> groups = groupsOf(users);
    // Plain string order: "#" and digits come before the letters.
    std::sort(groups.begin(), groups.end(),
              [](const MemberGroup &a, const MemberGroup &b) { return a.initial < b.initial; });
    QList<Row> rows;
    rows.reserve(users.size() + groups.size());
    for (const MemberGroup &group : std::as_const(groups)) {
        // The prefixes keep keys apart when a user id equals a letter: header "A" is "hA", user
        // "A" is "uA".
        rows.append({.key = u"h"_s + group.initial, .letter = group.initial, .user = {}, .isHeader = true});
        for (const UserModel &user : group.users)
            rows.append({.key = u"u"_s + user.objectId, .letter = {}, .user = user, .dividerAfter = true});
    }
    // A line separates a user row from the row after it; the last row has none.
    if (!rows.isEmpty()) rows.last().dividerAfter = false;
    return rows;
}

// The one place that adds or removes a single id, keeping the set and the ordered list equal; the
// early return prevents a second entry in the list. It announces nothing: callers follow up with
// one selectionDidChange for the whole batch.
void MemberSelectModel::setChosen(const QString &id, bool chosen)
{
    if (chosen == m_chosen.contains(id)) return;
    if (chosen) {
        m_chosen.insert(id);
        m_chosenOrder.append(id);
    } else {
        m_chosen.remove(id);
        m_chosenOrder.removeOne(id);
    }
}

// Ids hidden by the search match no row and are passed over, but still reach the strip. Rows are
// announced one by one, since the changed ones need not be adjacent.
void MemberSelectModel::selectionDidChange(const QSet<QString> &changedIds)
{
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        const Row &value = m_rows.at(row);
        if (value.isHeader || !changedIds.contains(value.user.objectId)) continue;
        const QModelIndex changed = index(int(row));
        emit dataChanged(changed, changed, {SelectedRole});
    }
    m_strip->setUsers(stripUsers());
    emit selectionChanged();
}

QVariant MemberSelectModel::roleValue(const Row &row, int role) const
{
    switch (role) {
    case IsHeaderRole:
        return row.isHeader;
    case LetterRole:
        return row.letter;
    case ObjectIdRole:
        return row.user.objectId;
    case NicknameRole:
        return row.user.nickname;
    case AvatarRole:
        return row.user.avatar;
    case RemarkNameRole: {
        // A remark equal to the nickname counts as none, so a view need only test for empty text.
        const QString remark = m_remarkNames.value(row.user.objectId).toString();
        return row.isHeader || remark.isEmpty() || remark == row.user.nickname ? QString() : remark;
    }
    case SelectedRole:
        return !row.isHeader && m_chosen.contains(row.user.objectId);
    case DividerAfterRole:
        return row.dividerAfter;
    default:
        return {};
    }
}
