/*
 * Chooses a supported locale for the desktop's and applies it to the process. The result of
 * resolve() is meant for install(), which sets Qt's default locale and adds a translator owned by
 * the application.
 */
#include "app/app_locale.h"

#include "core/utils/logger.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace {
const auto kAppLocaleTag = u"AppLocale"_s;
}

const QList<QLocale> &AppLocale::supportedLocales()
{
    // The order matters: resolve() falls back to the first entry, so fr_FR gives zh_CN.
    static const QList<QLocale> locales{QLocale(QLocale::Chinese, QLocale::China),
                                        QLocale(QLocale::English, QLocale::UnitedStates)};
    return locales;
}

QLocale AppLocale::resolve(const QLocale &system)
{
    const QList<QLocale> &supported = supportedLocales();
    for (const QLocale &locale : supported) {
        if (locale.language() == system.language() && locale.territory() == system.territory()) return locale;
    }
    // Reached without an exact match: en_GB gives en_US.
    for (const QLocale &locale : supported) {
        if (locale.language() == system.language()) return locale;
    }
    return supported.constFirst();
}

bool AppLocale::install(QCoreApplication &app, const QLocale &locale)
{
    // Set before the load, so it stays in force even when false is returned.
    QLocale::setDefault(locale);
    auto *translator = new QTranslator(&app);
    if (!translator->load(locale, u"qt"_s, u"_"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        Logger::warning(u"Qt's translations for "_s + locale.name() + u" are not installed"_s, kAppLocaleTag);
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}
