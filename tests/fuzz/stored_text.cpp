/*
 * Keeps the store's writes in an ini file under a temporary directory that one process shares.
 */
#include "stored_text.h"

#include <QDir>
#include <QSettings>

namespace {
QString throwawayFile()
{
    static QTemporaryDir dir;
    return QDir(dir.path()).filePath(QStringLiteral("fuzz.ini"));
}
} // namespace

StoredText::StoredText()
    : StorageService(std::make_unique<QSettings>(throwawayFile(), QSettings::IniFormat))
{
}
