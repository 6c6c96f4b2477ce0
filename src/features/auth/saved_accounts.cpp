/*
 * Keeps the list of known accounts as escaped texts in the preferences. Reading goes from
 * entries() through decode(), which relies on splitEntry() to undo what escaped() did. Changes
 * load the whole list, edit it in memory and hand it to write(), which brings every entry into the
 * current form before storing it. Nothing is cached between calls, so each call sees what the
 * preferences hold at that moment.
 */
#include "features/auth/saved_accounts.h"

#include "core/models/user_model.h"
#include "core/utils/storage_service.h"

using namespace Qt::StringLiterals;

namespace {
constexpr QChar kSeparator = u'|';
constexpr QChar kEscape = u'\\';
constexpr int kFieldCount = 5;

QString textField(const QJsonObject &json, QLatin1StringView key)
{
    return json.value(key).toString();
}

// The nickname a|b becomes a\|b, and a single backslash becomes two.
QString escaped(const QString &field)
{
    QString text;
    text.reserve(field.size());
    for (const QChar c : field) {
        if (c == kSeparator || c == kEscape) text += kEscape;
        text += c;
    }
    return text;
}

// Reverses escaped(): the entry a\|b|c gives the two fields "a|b" and "c".
QStringList splitEntry(const QString &entry)
{
    // Starts with one empty field so that last() is valid from the first character; an empty entry
    // therefore gives one empty field.
    QStringList fields{QString()};
    for (qsizetype i = 0; i < entry.size(); ++i) {
        const QChar c = entry.at(i);
        // The bounds check comes before the look ahead, so a backslash at the very end is kept as
        // an ordinary character.
        const bool escapes =
            c == kEscape && i + 1 < entry.size() && (entry.at(i + 1) == kSeparator || entry.at(i + 1) == kEscape);
        if (escapes) {
            // The increment consumes the escaped character too; otherwise the next round would
            // take it for a separator or a new escape.
            fields.last() += entry.at(++i);
        } else if (c == kSeparator) {
            fields.append(QString());
        } else {
            fields.last() += c;
        }
    }
    return fields;
}
} // namespace

// Only a reference is kept, so the storage must outlive this object.
SavedAccounts::SavedAccounts(StorageService &storage)
    : m_storage(storage)
{
}

SavedAccounts::Account SavedAccounts::fromJson(const QJsonObject &user)
{
    const QString objectId = textField(user, "objectId"_L1);
    const QString phone = textField(user, "phone"_L1);
    return {.userId = objectId.isEmpty() ? textField(user, "id"_L1) : objectId,
            .nickname = textField(user, "nickname"_L1),
            .avatar = textField(user, "avatar"_L1),
            .contact = phone.isEmpty() ? textField(user, "email"_L1) : phone};
}

SavedAccounts::Account SavedAccounts::fromUser(const UserModel &user)
{
    const QString phone = user.phone.value_or(QString());
    return {.userId = user.objectId,
            .nickname = user.nickname,
            .avatar = user.avatar,
            .contact = phone.isEmpty() ? user.email.value_or(QString()) : phone};
}

QString SavedAccounts::encode(const Account &account)
{
    // The fifth field stays empty: tokens are not kept in the preferences.
    const QStringList fields{escaped(account.userId), escaped(account.nickname), escaped(account.avatar),
                             escaped(account.contact), QString()};
    // User u1 named Ann, without avatar and with contact 123, becomes "u1|Ann||123|"; the trailing
    // separator belongs to the empty fifth field.
    return fields.join(kSeparator);
}

SavedAccounts::Account SavedAccounts::decode(const QString &entry)
{
    QStringList fields = splitEntry(entry);
    // Padding makes the at() calls below valid for short entries: "u1|Ann" yields an empty avatar
    // and contact.
    while (fields.size() < kFieldCount)
        fields.append(QString());
    return {.userId = fields.at(0), .nickname = fields.at(1), .avatar = fields.at(2), .contact = fields.at(3)};
}

QStringList SavedAccounts::entries() const
{
    // A preference that was never written reads as an empty list.
    return m_storage.getStringList(QString::fromLatin1(kEntry)).value_or(QStringList());
}

QList<SavedAccounts::Account> SavedAccounts::accounts() const
{
    QList<Account> list;
    for (const QString &entry : entries())
        list.append(decode(entry));
    return list;
}

void SavedAccounts::write(const QStringList &list)
{
    QStringList rewritten;
    rewritten.reserve(list.size());
    // The round trip drops whatever decode() ignores: "u1|Ann||123|abc" is stored as
    // "u1|Ann||123|".
    for (const QString &entry : list)
        rewritten.append(encode(decode(entry)));
    m_storage.setStringList(QString::fromLatin1(kEntry), rewritten);
}

void SavedAccounts::add(const Account &account)
{
    QStringList list = entries();
    const QString entry = encode(account);
    for (QString &existing : list) {
        // Ids are compared decoded, because the stored text may hold escapes.
        if (decode(existing).userId == account.userId) {
            existing = entry;
            write(list);
            return;
        }
    }
    list.append(entry);
    write(list);
}

bool SavedAccounts::update(const Account &account)
{
    QStringList list = entries();
    for (QString &existing : list) {
        if (decode(existing).userId == account.userId) {
            existing = encode(account);
            write(list);
            return true;
        }
    }
    return false;
}

void SavedAccounts::remove(const QString &userId)
{
    // Entries without an id decode to an empty user id, and an empty argument would remove all of
    // them.
    if (userId.isEmpty()) return;
    QStringList list = entries();
    list.removeIf([&](const QString &entry) { return decode(entry).userId == userId; });
    // Written even when no entry matched, which still brings the stored list into the current
    // form.
    write(list);
}
