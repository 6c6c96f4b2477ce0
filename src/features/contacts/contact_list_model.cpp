#include "features/contacts/contact_list_model.h"

#include <algorithm>

ContactListModel::ContactListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_rows([](const ContactListRow &row) -> const QString & { return row.contact.user.objectId; })
{
}

ContactListModel::~ContactListModel() = default;

QList<ContactGroup> ContactListModel::sections(const QList<ContactModel> &contacts)
{
    QList<ContactGroup> groups = ContactProvider::getContactsByPinyin(contacts);
    // QString's order: UTF-16 code units, so "#" < "0"–"9" < "A"–"Z".
    std::sort(groups.begin(), groups.end(),
              [](const ContactGroup &a, const ContactGroup &b) { return a.initial < b.initial; });
    return groups;
}

QList<ContactListRow> ContactListModel::rowsOf(const QList<ContactModel> &contacts)
{
    QList<ContactListRow> rows;
    rows.reserve(contacts.size());
    for (const ContactGroup &group : sections(contacts))
        for (const ContactModel &contact : group.contacts)
            rows.append({group.initial, contact});
    return rows;
}

void ContactListModel::setContacts(const QList<ContactModel> &contacts)
{
    const int previousCount = count();
    m_rows.update(
        *this, rowsOf(contacts), [](const ContactListRow &before, const ContactListRow &after, qsizetype, qsizetype) {
            if (before == after) return QList<int>();
            return changedRowRoles(ContactRole, UserIdRole, SignatureRole,
                                   [&](int role) { return roleValue(before, role) != roleValue(after, role); });
        });
    if (count() != previousCount) emit countChanged();
}

int ContactListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    return roleValue(m_rows.at(index.row()), role);
}

QVariant ContactListModel::roleValue(const ContactListRow &row, int role)
{
    const ContactModel &contact = row.contact;
    switch (role) {
    case ContactRole:
        return QVariant::fromValue(contact);
    case UserIdRole:
        return contact.user.objectId;
    case SectionRole:
        return row.section;
    case TitleRole:
        return contact.remarkName.isEmpty() ? contact.user.nickname : contact.remarkName;
    case NicknameRole:
        return contact.user.nickname;
    case AvatarRole:
        return contact.user.avatar;
    case SignatureRole:
        return contact.user.signature.value_or(QString());
    default:
        return {};
    }
}

QHash<int, QByteArray> ContactListModel::roleNames() const
{
    return {{ContactRole, "contact"},   {UserIdRole, "userId"}, {SectionRole, "section"},    {TitleRole, "title"},
            {NicknameRole, "nickname"}, {AvatarRole, "avatar"}, {SignatureRole, "signature"}};
}
