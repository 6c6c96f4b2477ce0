#pragma once

#include "core/models/user_model.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <QVariantMap>

// The member picker's state: the candidate users in the caller's order, the
// ones matching the search text (the rows, in candidate order) and the
// chosen ids. A user matches when its nickname, lower-cased, contains the
// search text, lower-cased; an empty search text matches everybody.
//
// Roles: objectId, nickname, avatar, remarkName (the caller's remark name
// when it is not empty and differs from the nickname, else empty), selected.
class MemberSelectModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    // UserModel values.
    Q_PROPERTY(QVariantList members READ members WRITE setMembers NOTIFY membersChanged)
    // User id → the caller's remark name.
    Q_PROPERTY(QVariantMap remarkNames READ remarkNames WRITE setRemarkNames NOTIFY remarkNamesChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(bool isAllSelected READ isAllSelected NOTIFY selectionChanged)

public:
    enum Role { ObjectIdRole = Qt::UserRole + 1, NicknameRole, AvatarRole, RemarkNameRole, SelectedRole };

    explicit MemberSelectModel(QObject *parent = nullptr);
    ~MemberSelectModel() override;

    QVariantList members() const;
    void setMembers(const QVariantList &members);
    QVariantMap remarkNames() const { return m_remarkNames; }
    void setRemarkNames(const QVariantMap &remarkNames);
    QString searchText() const { return m_searchText; }
    // Rows that stop matching are removed, rows that start matching inserted.
    void setSearchText(const QString &text);

    int count() const { return int(m_rows.size()); }
    int selectedCount() const { return int(m_selectedIds.size()); }
    // Whether every matching user is chosen; false while none matches.
    bool isAllSelected() const;

    // Chooses the user of `row`, or unchooses it when chosen.
    Q_INVOKABLE void toggle(int row);
    // Unchooses every matching user when all of them are chosen, else
    // chooses them all; users the search hides keep their state.
    Q_INVOKABLE void toggleSelectAll();
    // The chosen candidates, in candidate order (UserModel values).
    Q_INVOKABLE QVariantList chosenUsers() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void membersChanged();
    void remarkNamesChanged();
    void searchTextChanged();
    void countChanged();
    void selectionChanged();

private:
    bool matches(const UserModel &user) const;
    void setSelected(const QString &id, bool selected);

    QList<UserModel> m_members;
    // Indexes into m_members of the matching users, ascending.
    QList<qsizetype> m_rows;
    QSet<QString> m_selectedIds;
    QVariantMap m_remarkNames;
    QString m_searchText;
};
