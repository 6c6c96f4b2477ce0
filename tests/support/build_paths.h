#pragma once

#include <QString>

// A path the build gives a test relative to the test executables' folder, so
// that no compile line holds the checkout's own path (the compiler cache is
// shared between checkouts), made absolute again.
QString fromTestExecutableFolder(const QString &relative);
