#pragma once

#include "core/models/contact_model.h"
#include "features/chat/keyed_rows.h"
#include "features/contacts/contact_provider.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

// One row of the contacts tab: a contact under the letter it is filed by.
// Rows share their contact (a contact is over a kilobyte, and the store's
// whole list is handed over at every notification): a row made again for an
// unchanged contact keeps the copy it had.
struct ContactListRow
{
    QString section;
    QString userId;
    std::shared_ptr<const ContactModel> contact;

    bool operator==(const ContactListRow &other) const
    {
        return section == other.section && userId == other.userId &&
               (contact == other.contact || *contact == *other.contact);
    }
};

// The contacts of the contacts tab in letter sections: the sections in plain
// string order of their letters ("#" first, then digits, then A to Z), the
// contacts of one section in the order given. The list follows the store
// row by row (rows matched by user id: a rename across letters is one move),
// so the view keeps its scroll position and delegates; it is never reset.
//
// Roles: contact (the ContactModel), userId, section (the row's letter, for
// ListView sections), title (the remark name, else the nickname), nickname,
// avatar, signature.
class ContactListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the contacts tab's controller owns it")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        ContactRole = Qt::UserRole + 1,
        UserIdRole,
        SectionRole,
        TitleRole,
        NicknameRole,
        AvatarRole,
        SignatureRole,
    };
    Q_ENUM(Role)

    explicit ContactListModel(QObject *parent = nullptr);
    ~ContactListModel() override;

    // `contacts` (the store's order: by nickname) grouped by initial, the
    // groups sorted by their letter.
    static QList<ContactGroup> sections(const QList<ContactModel> &contacts);
    // The rows of `contacts`: those of sections(), section after section. A
    // contact equal to the one a row of `held` holds for its user shares that copy.
    static QList<ContactListRow> rowsOf(const QList<ContactModel> &contacts, const QList<ContactListRow> &held = {});

    // Moves the rows to `contacts` with the fewest row signals.
    void setContacts(const QList<ContactModel> &contacts);

    int count() const { return int(m_rows.size()); }
    // The row of the contact of `userId`, or -1.
    int rowOf(const QString &userId) const { return int(m_rows.rowOf(userId)); }
    const ContactListRow &rowAt(int row) const { return m_rows.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    template <typename>
    friend class KeyedRows;

    static QVariant roleValue(const ContactListRow &row, int role);

    KeyedRows<ContactListRow> m_rows;
};
