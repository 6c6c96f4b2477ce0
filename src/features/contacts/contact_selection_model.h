#pragma once

#include "core/models/contact_model.h"
#include "features/chat/keyed_rows.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class ContactProvider;

// The rows of the contact picker: the contacts of the view tree's contact
// store (the one `context` leads to), in the store's order, following its
// changes row by row.
//
// Roles: user (the contact's UserModel), objectId (the user's id), nickname,
// avatar, remarkName.
class ContactSelectionModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        UserRole = Qt::UserRole + 1,
        ObjectIdRole,
        NicknameRole,
        AvatarRole,
        RemarkNameRole,
    };
    Q_ENUM(Role)

    explicit ContactSelectionModel(QObject *parent = nullptr);
    ~ContactSelectionModel() override;

    QQuickItem *context() const { return m_context; }
    void setContext(QQuickItem *context);
    int count() const { return int(m_rows.size()); }

    // The user of `row`, as a UserModel value; undefined outside the rows.
    Q_INVOKABLE QVariant userAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void contextChanged();
    void countChanged();

private:
    template <typename>
    friend class KeyedRows;

    void refresh();
    static QVariant roleValue(const ContactModel &contact, int role);

    QPointer<QQuickItem> m_context;
    QPointer<ContactProvider> m_contacts;
    QMetaObject::Connection m_subscription;
    // The list the rows point into.
    QList<ContactModel> m_list;
    KeyedRows<ContactModel> m_rows;
};
