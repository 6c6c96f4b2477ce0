#pragma once

#include "core/utils/text_error.h"

// A desktop-shell operation that the system refused or could not carry out:
// the window, the tray icon, the launcher badge.
class PlatformError : public TextError
{
public:
    using TextError::TextError;
};
