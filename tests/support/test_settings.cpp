/*
 * Redirects both settings formats, since setPath() works per format; call it before creating any
 * QSettings, because existing objects keep their old path.
 */
#include "test_settings.h"

#include <QCoreApplication>
#include <QSettings>
#include <QString>

using namespace Qt::StringLiterals;

void useTestSettings(const QString &directory, const QString &applicationName)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, directory);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, directory);
    QCoreApplication::setOrganizationName(u"BrevantTest"_s);
    QCoreApplication::setApplicationName(applicationName);
}
