/*
 * Resolves a path against the running executable's folder and removes its dot segments by text
 * alone, without looking at the disk.
 */
#include "build_paths.h"

#include <QCoreApplication>
#include <QDir>

QString fromTestExecutableFolder(const QString &relative)
{
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(relative));
}
