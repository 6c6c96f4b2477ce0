/*
 * Converts user lists to and from the variant lists that QML exchanges.
 */
#include "shared/utils/qml_user_list.h"

#include <QJSValue>

namespace QmlUserList {

QList<UserModel> fromQml(const QVariant &value)
{
    // A script array can arrive wrapped in a QJSValue, which has to be unwrapped before toList()
    // can see its elements.
    const QVariantList values = value.metaType() == QMetaType::fromType<QJSValue>()
                                    ? value.value<QJSValue>().toVariant().toList()
                                    : value.toList();
    QList<UserModel> users;
    // The type must match exactly; nothing is converted.
    for (const QVariant &item : values)
        if (item.metaType() == QMetaType::fromType<UserModel>()) users.append(item.value<UserModel>());
    return users;
}

QVariantList toQml(const QList<UserModel> &users)
{
    QVariantList values;
    values.reserve(users.size());
    for (const UserModel &user : users)
        values.append(QVariant::fromValue(user));
    return values;
}

} // namespace QmlUserList
