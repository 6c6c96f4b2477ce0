#pragma once

#include "core/providers/base_provider.h"

// The app-wide contact store: contacts, friend requests and groups. The
// contacts feature fills it in; sign-out empties it.
class ContactProvider : public BaseProvider
{
    Q_OBJECT

public:
    using BaseProvider::BaseProvider;

    // Forgets the signed-out user's contacts, friend requests and groups.
    // Notifies (coalesced, as every change of this provider).
    Q_INVOKABLE void clear();
};
