#pragma once

#include "core/models/user_model.h"
#include "features/chat/keyed_rows.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <QVariantMap>

class QQuickWindow;
struct MemberGroup;

// Users shown as rows: a picker's strip of chosen users, or the list of a
// picker. It follows the list it is handed row by row (rows matched by user
// id), so that a view keeps its scroll position and delegates.
//
// Roles: objectId, nickname, avatar.
class UserListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { ObjectIdRole = Qt::UserRole + 1, NicknameRole, AvatarRole, FirstExtraRole };

    explicit UserListModel(QObject *parent = nullptr);
    ~UserListModel() override;

    void setUsers(const QList<UserModel> &users);
    int count() const { return int(m_rows.size()); }
    // The user of `row`; none outside the rows.
    std::optional<UserModel> userAt(int row) const { return m_rows.valueAt(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    template <typename>
    friend class KeyedRows;

    KeyedRows<UserModel> m_rows;
};

// The member picker's state: the candidate users in the caller's order, the
// ones matching the search text (in candidate order) shown as one flat list
// of letter headers each followed by its users, and the chosen ids in the
// order they were chosen. A user matches when its nickname, lower-cased,
// contains the search text, lower-cased; an empty search text matches
// everybody. The letter of a user is the pinyin initial of its nickname; the
// letters are sorted as plain strings, so "#" comes before "A".
//
// The list stays empty until the first filtering (filterMembers, or the
// first frame after fillAfterNextFrame), so that a long candidate list does
// not hold up the page's opening.
//
// Roles: isHeader, letter (header rows), objectId, nickname, avatar,
// remarkName (the caller's remark name when it is not empty and differs from
// the nickname, else empty), selected, dividerAfter (a user row that another
// row follows).
class MemberSelectModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    // UserModel values.
    Q_PROPERTY(QVariantList members READ members WRITE setMembers NOTIFY membersChanged)
    // The chosen ids, in the order they were chosen; set: the choice the page opens with.
    Q_PROPERTY(QStringList selectedIds READ selectedIds WRITE setSelectedIds NOTIFY selectionChanged)
    // User id → the caller's remark name.
    Q_PROPERTY(QVariantMap remarkNames READ remarkNames WRITE setRemarkNames NOTIFY remarkNamesChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE filterMembers NOTIFY searchTextChanged)
    Q_PROPERTY(bool filled READ isFilled NOTIFY filledChanged)
    // How many users match the search (header rows not counted).
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(bool isAllSelected READ isAllSelected NOTIFY selectionChanged)
    Q_PROPERTY(UserListModel *strip READ strip CONSTANT)

public:
    enum Role {
        IsHeaderRole = Qt::UserRole + 1,
        LetterRole,
        ObjectIdRole,
        NicknameRole,
        AvatarRole,
        RemarkNameRole,
        SelectedRole,
        DividerAfterRole,
    };

    explicit MemberSelectModel(QObject *parent = nullptr);
    ~MemberSelectModel() override;

    QVariantList members() const;
    void setMembers(const QVariantList &members);
    QStringList selectedIds() const { return m_chosenOrder; }
    void setSelectedIds(const QStringList &ids);
    QVariantMap remarkNames() const { return m_remarkNames; }
    void setRemarkNames(const QVariantMap &remarkNames);
    QString searchText() const { return m_searchText; }
    bool isFilled() const { return m_filled; }

    // Filters and regroups the list by `text` (which becomes the search
    // text); rows that stay keep their place in the view.
    Q_INVOKABLE void filterMembers(const QString &text);
    // Fills the list with the current search text once `window` has shown
    // its next frame; nothing when the list is filled already.
    Q_INVOKABLE void fillAfterNextFrame(QQuickWindow *window);

    int count() const { return int(m_filtered.size()); }
    int selectedCount() const { return int(m_chosenOrder.size()); }
    // Whether every matching user is chosen; false while none matches.
    bool isAllSelected() const;
    UserListModel *strip() const { return m_strip; }

    // Chooses the user of the user row `row`, or unchooses it when chosen;
    // nothing for a header row.
    Q_INVOKABLE void toggle(int row);
    // Chooses or unchooses the user `id`.
    Q_INVOKABLE void toggleId(const QString &id);
    // Unchooses every matching user when all of them are chosen, else
    // chooses them all; users the search hides keep their state.
    Q_INVOKABLE void toggleSelectAll();
    // The chosen candidates, in candidate order (UserModel values); chosen
    // ids that are no candidate's are left out.
    Q_INVOKABLE QVariantList chosenUsers() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void membersChanged();
    void remarkNamesChanged();
    void searchTextChanged();
    void filledChanged();
    void countChanged();
    void selectionChanged();

protected:
    // Whether a matching candidate is listed at all.
    virtual bool isListed(const UserModel &user) const;
    // The letter groups of the listed users, in any order, each in list order.
    virtual QList<MemberGroup> groupsOf(const QList<UserModel> &users) const;
    // The users the strip shows: the chosen candidates, matching or not.
    virtual QList<UserModel> stripUsers() const;

    bool isChosen(const QString &id) const { return m_chosen.contains(id); }
    const QList<UserModel> &candidates() const { return m_members; }
    const QList<UserModel> &filtered() const { return m_filtered; }

private:
    template <typename>
    friend class KeyedRows;

    struct Row
    {
        // "h" and the letter for a header, "u" and the user's id for a user.
        QString key;
        QString letter;
        UserModel user;
        bool isHeader = false;
        bool dividerAfter = false;

        bool operator==(const Row &) const = default;
    };

    bool matches(const UserModel &user) const;
    QList<Row> rowsOf(const QList<UserModel> &users) const;
    void rebuild();
    void setChosen(const QString &id, bool chosen);
    // The row signals and the strip after the chosen set changed.
    void selectionDidChange(const QSet<QString> &changedIds);
    QVariant roleValue(const Row &row, int role) const;

    QList<UserModel> m_members;
    QList<UserModel> m_filtered;
    KeyedRows<Row> m_rows;
    // The chosen ids: the order they were chosen in, and the same as a set.
    QStringList m_chosenOrder;
    QSet<QString> m_chosen;
    QVariantMap m_remarkNames;
    QString m_searchText;
    bool m_filled = false;
    bool m_fillPending = false;
    UserListModel *m_strip;
};
