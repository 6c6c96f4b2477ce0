#pragma once

#include <QLocale>

class QCoreApplication;

// The client speaks Chinese (zh_CN) and English (en_US). The desktop's
// locale picks one: the same language and country first, else the same
// language, else Chinese. Qt's own standard texts (dialog buttons, the
// context menu of text fields) follow it from Qt's translations.
class AppLocale
{
public:
    static const QList<QLocale> &supportedLocales();
    static QLocale resolve(const QLocale &system);

    // Makes `locale` the default and loads Qt's translations for it; false
    // (logged) when they are not installed.
    static bool install(QCoreApplication &app, const QLocale &locale);
};
