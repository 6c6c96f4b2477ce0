#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

class StorageService;
struct UserModel;

// The accounts this installation has signed in to, for the account switcher:
// the preference "saved_accounts", a list of texts in the order the accounts
// were first added. Each text is the fields user id, nickname, avatar, phone
// or e-mail and a fifth field that once held the account's session token,
// joined by "|".
//
// No token is kept: the fifth field is always written empty, also for an
// entry read from an older list that still carries one. A "|" or "\" inside
// a field is written as "\|" or "\\", so a nickname with a "|" keeps the
// fields after it in place; a "\" before any other character stays as it is,
// so that lists written before escaping read the same.
//
// Writes throw StorageError when the preferences cannot be written.
class SavedAccounts
{
public:
    static constexpr auto kEntry = "saved_accounts";

    struct Account
    {
        QString userId;
        QString nickname;
        QString avatar;  // a server file path or URL
        QString contact; // the phone number, else the e-mail address

        bool operator==(const Account &) const = default;
    };

    explicit SavedAccounts(StorageService &storage);

    // From a user's JSON: "objectId" (else "id"), "nickname", "avatar",
    // "phone" (else "email"); a missing or non-text field reads as empty.
    static Account fromJson(const QJsonObject &user);
    static Account fromUser(const UserModel &user);

    static QString encode(const Account &account);
    // Splits at every unescaped "|"; missing trailing fields read as empty,
    // the fifth field and any beyond it are ignored.
    static Account decode(const QString &entry);

    QList<Account> accounts() const;

    // Replaces the first entry of the account's user id in place, else appends.
    void add(const Account &account);
    // Replaces the first entry of the account's user id; false (and nothing
    // written) when there is none.
    bool update(const Account &account);
    // Drops every entry of the user id; nothing for an empty id.
    void remove(const QString &userId);

private:
    QStringList entries() const;
    // Writes the list back with every entry in today's form.
    void write(const QStringList &entries);

    StorageService &m_storage;
};
