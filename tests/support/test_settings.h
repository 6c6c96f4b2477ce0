#pragma once

class QString;

// Points the process's user-scope preferences (native and INI) into
// `directory` and names the application `applicationName`, so that singletons
// reading QSettings stay out of the user's real settings file.
void useTestSettings(const QString &directory, const QString &applicationName);
