/*
 * Holds one tag's contacts as rows keyed by the user's objectId. setContacts passes each new list
 * to the keyed rows together with a comparison that names the changed roles, and data answers the
 * view from the stored contacts.
 */
#include "features/contacts/tag_contact_list_model.h"

TagContactListModel::TagContactListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_rows([](const ContactModel &contact) -> const QString & { return contact.user.objectId; })
{
}

TagContactListModel::~TagContactListModel() = default;

void TagContactListModel::setContacts(const QList<ContactModel> &contacts)
{
    const int before = rowTotal();
    m_rows.update(*this, contacts, [](const ContactModel &was, const ContactModel &now, qsizetype, qsizetype) {
        // Matched rows share their objectId, the key, so a contact that differs can only have
        // changed in ContactRole.
        return was == now ? QList<int>() : QList<int>{ContactRole};
    });
    if (rowTotal() != before) emit rowTotalChanged();
}

int TagContactListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is itself a row, and the rows of a flat list have no children.
    return parent.isValid() ? 0 : rowTotal();
}

QVariant TagContactListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const ContactModel &contact = m_rows.at(index.row());
    switch (role) {
    case ContactRole:
        return QVariant::fromValue(contact);
    case ObjectIdRole:
        return contact.user.objectId;
    default:
        return {};
    }
}

QHash<int, QByteArray> TagContactListModel::roleNames() const
{
    return {{ContactRole, "contact"}, {ObjectIdRole, "objectId"}};
}
