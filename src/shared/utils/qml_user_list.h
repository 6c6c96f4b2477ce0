#pragma once

#include "core/models/user_model.h"

#include <QList>
#include <QVariant>
#include <QVariantList>

// Users as pages and controllers hand them to each other through QML: a list
// of UserModel values, which may still be a script array.
namespace QmlUserList {
// The UserModel values of `value`, in order; anything else is skipped.
QList<UserModel> fromQml(const QVariant &value);
QVariantList toQml(const QList<UserModel> &users);
} // namespace QmlUserList
