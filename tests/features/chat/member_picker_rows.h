#pragma once

#include "core/models/user_model.h"
#include "features/chat/member_select_model.h"

#include <QStringList>

// A candidate of a picker: only an id and a nickname.
inline UserModel pickerUser(const QString &id, const QString &nickname)
{
    UserModel user;
    user.objectId = id;
    user.nickname = nickname;
    return user;
}

// What a member picker's list shows, row by row: "[letter]" for a header,
// the user's id for a user.
inline QStringList memberPickerRows(const MemberSelectModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        rows.append(model.data(index, MemberSelectModel::IsHeaderRole).toBool()
                        ? QChar(u'[') + model.data(index, MemberSelectModel::LetterRole).toString() + QChar(u']')
                        : model.data(index, MemberSelectModel::ObjectIdRole).toString());
    }
    return rows;
}

// The ids of a list of users (a picker's strip), in row order.
inline QStringList userListIds(const UserListModel &users)
{
    QStringList ids;
    for (int row = 0; row < users.rowCount(); ++row)
        ids.append(users.data(users.index(row), UserListModel::ObjectIdRole).toString());
    return ids;
}
