/*
 * Checks which locale AppLocale::resolve() picks for a given system locale, one run of resolve()
 * for each row of resolve_data(), and then what AppLocale::install() changes in the running
 * application.
 */
#include "app/app_locale.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QTest>

using namespace Qt::StringLiterals;

// The client's two languages: which one a desktop locale picks, and Qt's
// own standard texts following it.
class TestAppLocale : public QObject
{
    Q_OBJECT

private slots:
    void resolve_data();
    void resolve();
    void qtsStandardTextsFollowTheLocale();
};

void TestAppLocale::resolve_data()
{
    QTest::addColumn<QLocale>("system");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zh_CN as it is") << QLocale(u"zh_CN"_s) << u"zh_CN"_s;
    QTest::newRow("en_US as it is") << QLocale(u"en_US"_s) << u"en_US"_s;
    QTest::newRow("English elsewhere: en_US") << QLocale(u"en_GB"_s) << u"en_US"_s;
    QTest::newRow("Chinese elsewhere: zh_CN") << QLocale(u"zh_TW"_s) << u"zh_CN"_s;
    QTest::newRow("another language: zh_CN") << QLocale(u"de_DE"_s) << u"zh_CN"_s;
    // The C locale's language is QLocale::C, not English, so it takes the same fallback as de_DE.
    QTest::newRow("the C locale: zh_CN") << QLocale::c() << u"zh_CN"_s;
}

void TestAppLocale::resolve()
{
    QFETCH(QLocale, system);
    QFETCH(QString, expected);
    QCOMPARE(AppLocale::resolve(system).name(), expected);
}

void TestAppLocale::qtsStandardTextsFollowTheLocale()
{
    QVERIFY(AppLocale::install(*QCoreApplication::instance(), QLocale(u"zh_CN"_s)));
    QCOMPARE(QLocale().name(), u"zh_CN"_s);
    // Without a translation loaded for this context, translate() would hand back the source text
    // "Cancel", so this fails if only the default locale was set.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"取消"_s);
}

BREVANT_TEST_GUILESS_MAIN(TestAppLocale)
#include "tst_app_locale.moc"
