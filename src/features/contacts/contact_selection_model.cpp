/*
 * Mirrors a contact store into list rows for QML. setContext finds the store through an item and
 * ties refresh to its change signal; refresh takes a new sorted copy and lets the keyed rows work
 * out the difference, matching contacts by their user's id. Reads through data and userAt go to
 * those rows, not to the store, so they show the state of the last refresh.
 */
#include "features/contacts/contact_selection_model.h"

#include "core/providers/app_providers.h"
#include "features/contacts/contact_provider.h"

using namespace Qt::StringLiterals;

ContactSelectionModel::ContactSelectionModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_rows([](const ContactModel &contact) -> const QString & { return contact.user.objectId; })
{
}

ContactSelectionModel::~ContactSelectionModel()
{
    // Ended while the rows still exist: the QObject base would drop the connection only after the
    // members are destroyed.
    disconnect(m_subscription);
}

void ContactSelectionModel::setContext(QQuickItem *context)
{
    if (m_context == context) return;
    m_context = context;
    disconnect(m_subscription);
    AppProviders *providers = AppProviders::of(context);
    // Without providers the pointer is null, and the refresh below then empties the rows.
    m_contacts = providers ? providers->contacts() : nullptr;
    if (m_contacts)
        m_subscription = connect(m_contacts, &ContactProvider::changed, this, &ContactSelectionModel::refresh);
    refresh();
    emit contextChanged();
}

void ContactSelectionModel::refresh()
{
    const int before = count();
    m_list = m_contacts ? m_contacts->contacts() : QList<ContactModel>();
    m_rows.update(*this, m_list, [](const ContactModel &before, const ContactModel &after, qsizetype, qsizetype) {
        if (before == after) return QList<int>();
        return changedRowRoles(UserRole, ObjectIdRole, RemarkNameRole,
                               [&](int role) { return roleValue(before, role) != roleValue(after, role); });
    });
    // Compared with the count taken before the update: a contact that only moves among 3 rows
    // sends no countChanged.
    if (count() != before) emit countChanged();
}

QVariant ContactSelectionModel::userAt(int row) const
{
    const std::optional<ContactModel> contact = m_rows.valueAt(row);
    return contact ? QVariant::fromValue(contact->user) : QVariant();
}

int ContactSelectionModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ContactSelectionModel::data(const QModelIndex &index, int role) const
{
    // An index of another model or outside the rows gives an invalid QVariant here and never
    // reaches at().
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    return roleValue(m_rows.at(index.row()), role);
}

QVariant ContactSelectionModel::roleValue(const ContactModel &contact, int role)
{
    switch (role) {
    case UserRole:
        return QVariant::fromValue(contact.user);
    case ObjectIdRole:
        return contact.user.objectId;
    case NicknameRole:
        return contact.user.nickname;
    case AvatarRole:
        return contact.user.avatar;
    case RemarkNameRole:
        return contact.remarkName;
    default:
        return {};
    }
}

QHash<int, QByteArray> ContactSelectionModel::roleNames() const
{
    return {{UserRole, "user"},
            {ObjectIdRole, "objectId"},
            {NicknameRole, "nickname"},
            {AvatarRole, "avatar"},
            {RemarkNameRole, "remarkName"}};
}
