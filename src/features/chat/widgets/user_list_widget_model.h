#pragma once

#include "features/chat/member_select_model.h"

#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>
#include <QVariantList>

// The rows of a plain list of users with a search: the users whose nickname,
// lower-cased, contains the query, lower-cased (all of them for an empty
// query), in the order given.
//
// Roles: those of UserListModel and signature ("" for none).
class UserListWidgetModel : public UserListModel
{
    Q_OBJECT
    QML_ELEMENT
    // UserModel values.
    Q_PROPERTY(QVariantList users READ users WRITE setUsers NOTIFY usersChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)

public:
    enum ExtraRole { SignatureRole = FirstExtraRole };

    explicit UserListWidgetModel(QObject *parent = nullptr);
    ~UserListWidgetModel() override;

    QVariantList users() const;
    void setUsers(const QVariantList &users);
    QString query() const { return m_query; }
    void setQuery(const QString &query);

    // The user of `row` (a UserModel value); undefined outside the rows.
    Q_INVOKABLE QVariant userAt(int row) const;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void usersChanged();
    void queryChanged();

private:
    void refilter();

    QList<UserModel> m_users;
    QString m_query;
};
