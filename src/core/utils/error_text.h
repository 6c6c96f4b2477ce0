#pragma once

#include <QString>

#include <exception>

// The text of a caught failure, for a log line or for the user to read. Every
// error type of the client carries its text as UTF-8 in what().
QString errorText(const std::exception &error);
// The same for a failure kept for later; "unknown error" when it is not a
// std::exception.
QString errorText(const std::exception_ptr &error);
