#pragma once

#include "core/utils/text_error.h"

#include <QString>

// How a feature API fails: with the text the user sees, which is the server's
// message or the call's own default. Providers catch it, keep the text as
// their error and show it.
class ApiError : public TextError
{
public:
    using TextError::TextError;
};
