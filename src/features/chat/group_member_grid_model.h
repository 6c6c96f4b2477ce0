#pragma once

#include "features/chat/keyed_rows.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The cells of a group's member grid: the members shown, then the add cell
// and, for those who may remove members, the remove cell. It follows the
// list it is handed cell by cell (members matched by user id), so that the
// grid keeps its delegates when a member comes, goes or the grid unfolds.
//
// Roles: kind ("member", "add" or "remove"), objectId, name (the name shown
// under the avatar), avatar, isSelf (the signed-in user's own cell).
class GroupMemberGridModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { KindRole = Qt::UserRole + 1, ObjectIdRole, NameRole, AvatarRole, IsSelfRole };

    struct Cell
    {
        // The user id of a member; "+add" and "+remove" for the buttons.
        QString key;
        QString kind;
        QString name;
        QString avatar;
        bool isSelf = false;

        bool operator==(const Cell &) const = default;
    };

    static Cell memberCell(const QString &userId, const QString &name, const QString &avatar, bool isSelf);
    static Cell addCell();
    static Cell removeCell();

    explicit GroupMemberGridModel(QObject *parent = nullptr);
    ~GroupMemberGridModel() override;

    void setCells(const QList<Cell> &cells);
    int count() const { return int(m_rows.size()); }
    const QList<Cell> &cells() const { return m_rows.values(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    template <typename>
    friend class KeyedRows;

    KeyedRows<Cell> m_rows;
};
