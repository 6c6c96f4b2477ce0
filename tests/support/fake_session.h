#pragma once

#include "server_crypto.h"

#include <QString>

#include <optional>

// What the fake server knows of one signed-in session, found by its token.
struct FakeSession
{
    QString token;
    QString userId;
    QString deviceKey;
    // Absent for a session whose sign-in handed out no keys: its traffic stays plain.
    std::optional<ServerCrypto::Keys> keys;
};
