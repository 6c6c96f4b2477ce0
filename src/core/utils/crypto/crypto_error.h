#pragma once

#include "core/utils/text_error.h"

#include <QString>

// A failure to derive, seal or open: bad key material, a forged or stale
// envelope, a ciphertext that does not authenticate.
class CryptoError : public TextError
{
public:
    using TextError::TextError;
};
