/*
 * Turns the store's flat contact list into rows sorted by letter and serves them to the view by
 * role. setContacts() builds the new rows with rowsOf(), handing it the current ones so unchanged
 * contacts keep their shared copy, and KeyedRows then carries the difference into the model. Both
 * data() and the comparison of old and new rows read through roleValue(), so a role is reported as
 * changed by the same value the view would read.
 */
#include "features/contacts/contact_list_model.h"

#include "core/utils/pinyin_initial.h"

#include <QHash>

#include <algorithm>

ContactListModel::ContactListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_rows([](const ContactListRow &row) -> const QString & { return row.userId; })
{
}

ContactListModel::~ContactListModel() = default;

QList<ContactGroup> ContactListModel::sections(const QList<ContactModel> &contacts)
{
    // Groups arrive in the order of their first contact. Each initial occurs once, so an unstable
    // sort is enough here.
    QList<ContactGroup> groups = ContactProvider::getContactsByPinyin(contacts);
    // QString's order: UTF-16 code units, so "#" < "0"–"9" < "A"–"Z".
    std::sort(groups.begin(), groups.end(),
              [](const ContactGroup &a, const ContactGroup &b) { return a.initial < b.initial; });
    return groups;
}

QList<ContactListRow> ContactListModel::rowsOf(const QList<ContactModel> &contacts, const QList<ContactListRow> &held)
{
    // The rows of sections() without its grouped copy of every contact: the
    // letters worked out once, positions sorted by letter (stable, so a
    // section keeps the given order).
    QList<std::pair<QString, qsizetype>> lettered;
    // The letter comes from the nickname, while the title prefers the remark name, so a row can
    // stand under a letter its title does not start with.
    lettered.reserve(contacts.size());
    for (qsizetype i = 0; i < contacts.size(); ++i)
        lettered.append({PinyinInitial::of(contacts.at(i).user.nickname), i});
    std::stable_sort(lettered.begin(), lettered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // Holds addresses of the pointers inside `held`, which must therefore stay alive and unchanged
    // until the rows are built.
    QHash<QString, const std::shared_ptr<const ContactModel> *> copies;
    copies.reserve(held.size());
    for (const ContactListRow &row : held)
        copies.insert(row.userId, &row.contact);
    QList<ContactListRow> rows;
    rows.reserve(contacts.size());
    for (const auto &[letter, i] : std::as_const(lettered)) {
        const ContactModel &contact = contacts.at(i);
        const auto copy = copies.constFind(contact.user.objectId);
        // Matching the user id is not enough: the old copy is reused only when the whole record is
        // equal, otherwise an edited contact would keep showing its old data.
        std::shared_ptr<const ContactModel> shared = copy != copies.cend() && **copy.value() == contact
                                                         ? *copy.value()
                                                         : std::make_shared<const ContactModel>(contact);
        rows.append({letter, contact.user.objectId, std::move(shared)});
    }
    return rows;
}

void ContactListModel::setContacts(const QList<ContactModel> &contacts)
{
    const int previousCount = count();
    // rowsOf() has finished reading the current rows before update() starts to change them.
    m_rows.update(*this, rowsOf(contacts, m_rows.values()),
                  [](const ContactListRow &before, const ContactListRow &after, qsizetype, qsizetype) {
                      // For rows sharing one copy this is cheap, as the pointers match and the
                      // records are not compared. An empty list means no role changed.
                      if (before == after) return QList<int>();
                      return changedRowRoles(ContactRole, UserIdRole, SignatureRole, [&](int role) {
                          return roleValue(before, role) != roleValue(after, role);
                      });
                  });
    // Emitted after the update, so a listener reading count() gets the new number. One contact
    // added and another removed emits nothing.
    if (count() != previousCount) emit countChanged();
}

int ContactListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    // Turns away invalid, out-of-range and nested indexes before rowAt-style access by number.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    return roleValue(m_rows.at(index.row()), role);
}

QVariant ContactListModel::roleValue(const ContactListRow &row, int role)
{
    // Relies on each row holding a contact, which rowsOf() ensures by reusing a copy or making
    // one.
    const ContactModel &contact = *row.contact;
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
