/*
 * Serves friend requests to a view as a flat list. setRows takes a whole snapshot and hands it to
 * m_rows, which matches it with the rows held, and data answers from those rows. The comparison
 * and the view's reads both go through roleValue, so a change is judged on the same values that
 * the view is given.
 */
#include "features/contacts/friend_apply_list_model.h"

#include "core/utils/date_time_formatting.h"
#include "features/contacts/friend_apply_rules.h"

// The written return type matters: without it the lambda would deduce a plain QString and return a
// copy of the id instead of a reference into the row.
FriendApplyListModel::FriendApplyListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_rows([](const FriendApplyRow &row) -> const QString & { return row.request.objectId; })
{
}

FriendApplyListModel::~FriendApplyListModel() = default;

void FriendApplyListModel::setRows(const QList<FriendApplyRow> &rows)
{
    // Taken before the update because the old count is gone afterwards. If one of three requests
    // leaves and another arrives, the count is still 3 and countChanged stays silent.
    const int previousCount = count();
    m_rows.update(*this, rows, [](const FriendApplyRow &before, const FriendApplyRow &after, qsizetype, qsizetype) {
        if (before == after) return QList<int>();
        // Values are compared role by role because some are derived: a new remark name in
        // storedSender changes the title although the request itself is the same.
        return changedRowRoles(RequestRole, RequestIdRole, ProcessingRole,
                               [&](int role) { return roleValue(before, role) != roleValue(after, role); });
    });
    if (count() != previousCount) emit countChanged();
}

int FriendApplyListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant FriendApplyListModel::data(const QModelIndex &index, int role) const
{
    // Turns away an index that is invalid, out of range or from another model, so the row passed
    // to m_rows.at exists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    return roleValue(m_rows.at(index.row()), role);
}

QVariant FriendApplyListModel::roleValue(const FriendApplyRow &row, int role)
{
    using namespace FriendApplyRules;
    const ContactRequestModel &request = row.request;
    switch (role) {
    case RequestRole:
        return QVariant::fromValue(request);
    case RequestIdRole:
        return request.objectId;
    case ContactRole:
        return QVariant::fromValue(counterpartContact(request, row.currentUserId, row.storedSender));
    case TitleRole:
        return displayName(counterpartContact(request, row.currentUserId, row.storedSender));
    // Read from the request's own user record, while the contact and title roles prefer the stored
    // sender.
    case AvatarRole:
        return counterpartUser(request, row.currentUserId).avatar;
    case TimeRole:
        return DateTimeFormatting::toFriendlyString(request.updatedAt.toDateTime());
    case MessageRole:
        return lastMessage(request);
    case HasMoreRole:
        return hasMoreMessages(request);
    case StatusTextRole:
        return statusText(request, row.currentUserId);
    case ShowButtonsRole:
        return statusKind(request, row.currentUserId) == StatusKind::buttons;
    case ProcessingRole:
        return row.processing;
    default:
        return {};
    }
}

QHash<int, QByteArray> FriendApplyListModel::roleNames() const
{
    return {{RequestRole, "request"},       {RequestIdRole, "requestId"},
            {ContactRole, "contact"},       {TitleRole, "title"},
            {AvatarRole, "avatar"},         {TimeRole, "time"},
            {MessageRole, "message"},       {HasMoreRole, "hasMore"},
            {StatusTextRole, "statusText"}, {ShowButtonsRole, "showButtons"},
            {ProcessingRole, "processing"}};
}
