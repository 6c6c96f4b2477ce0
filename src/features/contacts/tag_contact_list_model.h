#pragma once

#include "core/models/contact_model.h"
#include "features/chat/keyed_rows.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The contacts of one tag, in the contact store's order, following each
// change row by row (rows matched by the user's id).
//
// Roles: contact (the ContactModel), objectId (the user's id).
class TagContactListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the tag's contact list controller owns it")
    Q_PROPERTY(int count READ rowTotal NOTIFY rowTotalChanged)

public:
    enum Role {
        ContactRole = Qt::UserRole + 1,
        ObjectIdRole,
    };
    Q_ENUM(Role)

    explicit TagContactListModel(QObject *parent = nullptr);
    ~TagContactListModel() override;

    void setContacts(const QList<ContactModel> &contacts);
    const QList<ContactModel> &contacts() const { return m_rows.values(); }
    int rowTotal() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void rowTotalChanged();

private:
    template <typename>
    friend class KeyedRows;

    KeyedRows<ContactModel> m_rows;
};
