/*
 * Reads a contact from JSON, writes it back, and builds changed copies or a contact around a bare
 * user. Parsing stops at the first field that fails, so a caller gets a complete contact or an
 * exception.
 */
#include "core/models/contact_model.h"

#include "core/models/model_json.h"
#include "core/models/model_parse_error.h"
#include "core/utils/clock.h"
#include "core/utils/logger.h"

using namespace Qt::StringLiterals;
using namespace ModelJson;

ContactModel ContactModel::fromJson(const QJsonObject &json)
{
    try {
        const JsonRecord record(json);
        ContactModel contact;
        contact.objectId = requiredString(record, u"objectId");
        contact.remark = stringOr(record, u"remark", QString());
        contact.remarkName = stringOr(record, u"remarkName", QString());
        contact.phones = optionalStringList(record, u"phones");
        contact.tags = optionalStringList(record, u"tags");
        contact.memo = stringOr(record, u"memo", QString());
        contact.status = stringOr(record, u"status", QString());
        contact.isBlocked = boolOr(record, u"isBlocked", false);
        contact.isStar = boolOr(record, u"isStar", false);
        contact.avatar = stringOr(record, u"avatar", QString());
        contact.createdAt = requiredDate(record, u"createdAt");
        contact.updatedAt = requiredDate(record, u"updatedAt");
        // Without a `user` object the default-constructed UserModel stays in place, so toJson can
        // write `user` without a check.
        if (const auto user = optionalObject(record, u"user")) contact.user = UserModel::fromJson(*user);
        return contact;
    } catch (ModelParseError &error) {
        // Caught by reference, so what addReader records stays on the same object that `throw;`
        // hands to the caller.
        error.addReader("ContactModel.fromJson"_L1);
        Logger::error("ContactModel.fromJson error: "_L1 + error.message() + ", "_L1 + error.stackTrace());
        throw;
    }
}

QJsonObject ContactModel::toJson() const
{
    return QJsonObject{
        {u"objectId"_s, objectId},
        {u"remark"_s, remark},
        {u"remarkName"_s, remarkName},
        {u"phones"_s, ModelJson::toJson(phones)},
        {u"tags"_s, ModelJson::toJson(tags)},
        {u"memo"_s, memo},
        {u"status"_s, status},
        {u"isBlocked"_s, isBlocked},
        {u"isStar"_s, isStar},
        {u"avatar"_s, avatar},
        {u"createdAt"_s, createdAt.toString()},
        {u"updatedAt"_s, updatedAt.toString()},
        {u"user"_s, user.toJson()},
    };
}

ContactModel ContactModel::copyWith(const Changes &changes) const
{
    ContactModel copy = *this;
    if (changes.isBlocked) copy.isBlocked = *changes.isBlocked;
    if (changes.memo) copy.memo = *changes.memo;
    // An empty list still counts as a given value and clears the phones, while nullopt keeps them.
    // A copy can therefore go from ["1"] to [], but not back to none. The tags below work alike.
    if (changes.phones) copy.phones = changes.phones;
    if (changes.remarkName) copy.remarkName = *changes.remarkName;
    if (changes.tags) copy.tags = changes.tags;
    if (changes.user) copy.user = *changes.user;
    return copy;
}

ContactModel standAloneContact(const UserModel &user)
{
    // The clock is read once, so both dates are equal.
    const IsoDateTime time = IsoDateTime::fromDateTime(now());
    ContactModel contact;
    // Set to empty lists instead of being left unset, since operator== tells the two apart.
    contact.phones = QStringList();
    contact.tags = QStringList();
    contact.avatar = user.avatar;
    contact.createdAt = time;
    contact.updatedAt = time;
    contact.user = user;
    return contact;
}
