// The saved-accounts preference: one "|"-separated entry per line of the
// input. Every account read is written in today's form and must read back
// as the same account.
#include "features/auth/saved_accounts.h"
#include "fuzz_support.h"
#include "stored_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static StoredText storage;
    storage.setText(QString::fromUtf8(Fuzz::bytes(data, size)));
    const SavedAccounts saved(storage);
    for (const SavedAccounts::Account &account : saved.accounts())
        Fuzz::require(SavedAccounts::decode(SavedAccounts::encode(account)) == account,
                      "a saved account does not read back as itself");
    return 0;
}
