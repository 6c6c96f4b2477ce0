/*
 * Drives ThemeProvider against three fakes: a storage that can be told to fail, a desktop
 * brightness the test switches, and a recorder of window background requests. Theme state comes in
 * through the stored preferences (init), through server settings (loadFromUserSettings), through
 * the direct setters or through a desktop switch. The tests then compare the getters, the stored
 * entries, the recorded requests and the number of changed signals. The fakes belong to the test
 * object and outlive a provider, so a second makeProvider() in one test acts as the next start of
 * the application on the same preferences.
 */
#include "core/models/user_settings.h"
#include "core/providers/theme_provider.h"
#include "failing_storage_service.h"
#include "fake_platform_brightness.h"
#include "run_task.h"
#include "shared/utils/window_color_service.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// The storage keys as the provider uses them. The two indices are stored as decimal text, the two
// flags as bool, and store() below has to keep to that split.
const QString kColorEntry = u"theme_color_index"_s;
const QString kFontEntry = u"font_size_index"_s;
const QString kDarkEntry = u"is_dark"_s;
const QString kFollowEntry = u"follow_system"_s;

// Alpha, red, green and blue in one number, alpha first, so they compare directly with the
// QColor::rgba() values the recorder keeps.
constexpr QRgb kDarkWindow = 0xFF1A1A1A;
constexpr QRgb kLightWindow = 0xFFF5F7FA;

} // namespace

// In a named namespace: the test class, outside any anonymous namespace, holds these.
namespace ThemeProviderTest {
// Remembers the window backgrounds the theme asked for.
class RecordingWindowColorService : public WindowColorService
{
public:
    // Contains no co_await, so the request is already recorded when the call returns, and tests
    // may look at the list straight after a plain setter call.
    QCoro::Task<bool> setWindowBackgroundColor(QColor color) override
    {
        requests.append(color.rgba());
        // The answer is false throughout, so the tests also show that the theme state does not
        // depend on the window accepting the colour.
        co_return false;
    }
    // Kept in the order of the calls, repeats included, so that comparing with a one-element list
    // also rules out a second request.
    QList<QRgb> requests;
};
} // namespace ThemeProviderTest
using ThemeProviderTest::RecordingWindowColorService;

namespace {

// The prefix of a preference: absent, or stored as text or bool.
using Stored = std::optional<QString>;
} // namespace

// Providers are locals of the test functions and are gone before the next init() replaces the
// fakes they were handed. A provider kept as a member would have to be reset first.
class TestThemeProvider : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void initFromPreferences_data();
    void initFromPreferences();
    void initRunsAgainAndListensOnce();
    void serverSettings_data();
    void serverSettings();
    void serverIndexOutOfRangeClampedAtNextStart();
    void noServerSettingsChangeNothing();
    void tableChanges_data();
    void tableChanges();
    void themeModeEndsFollowing();
    void followSystemTakesPlatformBrightness();
    void platformSwitch_data();
    void platformSwitch();
    void storeFailureEndsTheOperation();
    void landscapeIsNoChangeForListeners();

private:
    std::unique_ptr<ThemeProvider> makeProvider();
    void store(const QString &entry, const Stored &value);

    std::unique_ptr<FailingStorageService> m_storage;
    std::unique_ptr<FakePlatformBrightness> m_brightness;
    std::unique_ptr<RecordingWindowColorService> m_windowColor;
};

// Qt Test calls this before every test function and every data row, so no stored entry, armed
// failure or recorded request carries over from one row to the next.
void TestThemeProvider::init()
{
    m_storage = std::make_unique<FailingStorageService>();
    m_brightness = std::make_unique<FakePlatformBrightness>();
    m_windowColor = std::make_unique<RecordingWindowColorService>();
}

std::unique_ptr<ThemeProvider> TestThemeProvider::makeProvider()
{
    // With no delay the changed signal may still arrive on a later turn of the event loop. That is
    // why tests wait for it with QTRY_COMPARE, or call processEvents() before they claim that none
    // came.
    return std::make_unique<ThemeProvider>(*m_storage, *m_brightness, *m_windowColor,
                                           BaseProviderTimings{.notifyDelay = 0ms});
}

void TestThemeProvider::store(const QString &entry, const Stored &value)
{
    // No value means the entry is never created, which is a different case from an entry holding
    // unusable text.
    if (!value) return;
    // Flags go in as bool, and just the exact text "true" counts as true; other text is stored as
    // false.
    if (entry == kDarkEntry || entry == kFollowEntry)
        m_storage->setBool(entry, *value == u"true"_s);
    else
        m_storage->setString(entry, *value);
}

void TestThemeProvider::initFromPreferences_data()
{
    QTest::addColumn<Stored>("color");
    QTest::addColumn<Stored>("font");
    QTest::addColumn<Stored>("dark");
    QTest::addColumn<Stored>("follow");
    QTest::addColumn<bool>("platformDark");
    QTest::addColumn<QRgb>("expectedColor");
    QTest::addColumn<qreal>("expectedFontSize");
    QTest::addColumn<bool>("expectedDark");
    QTest::addColumn<bool>("expectedFollow");

    // Stands for an absent entry in the rows below.
    const Stored none;
    // The desktop is dark here, yet light is expected: without the follow flag the desktop's
    // brightness has no say.
    QTest::newRow("empty preferences: #007CEA, 14, light, not following")
        << none << none << none << none << true << QRgb(0xFF007CEA) << 14.0 << false << false;
    QTest::newRow("stored indices taken") << Stored(u"5"_s) << Stored(u"3"_s) << Stored(u"true"_s) << none << false
                                          << QRgb(0xFFDB7A0E) << 18.0 << true << false;
    QTest::newRow("colour 30 clamped to 23")
        << Stored(u"30"_s) << none << none << none << false << QRgb(0xFF607D8B) << 14.0 << false << false;
    // 12 is size index 0, while an absent entry gives 14, which is index 1. The row therefore
    // tells clamping apart from falling back to the default.
    QTest::newRow("font -1 clamped to 0 (12)")
        << none << Stored(u"-1"_s) << none << none << false << QRgb(0xFF007CEA) << 12.0 << false << false;
    QTest::newRow("colour -4 clamped to 0, font 9 to 3")
        << Stored(u"-4"_s) << Stored(u"9"_s) << none << none << false << QRgb(0xFF007CEA) << 18.0 << false << false;
    // The size again tells the cases apart: text read as the number 0 would give 12, but the
    // default 14 is expected.
    QTest::newRow("entry that is no number counts as absent")
        << Stored(u"blue"_s) << Stored(u""_s) << none << none << false << QRgb(0xFF007CEA) << 14.0 << false << false;
    QTest::newRow("following: dark desktop beats stored light")
        << none << none << Stored(u"false"_s) << Stored(u"true"_s) << true << QRgb(0xFF007CEA) << 14.0 << true << true;
    QTest::newRow("following: light desktop beats stored dark")
        << none << none << Stored(u"true"_s) << Stored(u"true"_s) << false << QRgb(0xFF007CEA) << 14.0 << false << true;
}

void TestThemeProvider::initFromPreferences()
{
    QFETCH(Stored, color);
    QFETCH(Stored, font);
    QFETCH(Stored, dark);
    QFETCH(Stored, follow);
    QFETCH(bool, platformDark);
    QFETCH(QRgb, expectedColor);
    QFETCH(qreal, expectedFontSize);
    QFETCH(bool, expectedDark);
    QFETCH(bool, expectedFollow);

    store(kColorEntry, color);
    store(kFontEntry, font);
    store(kDarkEntry, dark);
    store(kFollowEntry, follow);
    m_brightness->setDark(platformDark);
    // Taken after the seeding above, so the comparison further down sees just what init() writes.
    const int writesBefore = m_storage->setStringCalls();

    auto provider = makeProvider();
    QSignalSpy spy(provider.get(), &BaseProvider::changed);
    // Building a provider does not initialise it; that takes init() or a load of server settings.
    QVERIFY(!provider->isInitialized());
    runTask(provider->init());

    QCOMPARE(provider->primaryColor().rgba(), expectedColor);
    QCOMPARE(provider->fontSize(), expectedFontSize);
    QCOMPARE(provider->isDarkMode(), expectedDark);
    QCOMPARE(provider->followSystem(), expectedFollow);
    QVERIFY(provider->isInitialized());
    QCOMPARE(spy.count(), 1); // at once: the root view waits on it

    // The clamped indices are not written back; following writes the desktop's value.
    QCOMPARE(m_storage->setStringCalls(), writesBefore);
    // Three cases: when following, the entry holds the desktop's value, so a stored false with a
    // dark desktop reads true afterwards. When not following, it keeps the seeded value, or stays
    // absent if none was seeded.
    QCOMPARE(m_storage->getBool(kDarkEntry),
             expectedFollow ? std::optional(expectedDark) : (dark ? std::optional(*dark == u"true"_s) : std::nullopt));
    QCOMPARE(m_windowColor->requests, QList<QRgb>{expectedDark ? kDarkWindow : kLightWindow});
}

// The home page runs init again at each session start.
void TestThemeProvider::initRunsAgainAndListensOnce()
{
    m_storage->setBool(kFollowEntry, true);
    auto provider = makeProvider();
    runTask(provider->init());
    runTask(provider->init());
    // Drops the requests made by the two init() calls, leaving just what the desktop switch
    // causes.
    m_windowColor->requests.clear();

    // The switch reaches the provider within this call, as the checks below run without turning
    // the event loop.
    m_brightness->setDark(true);
    QVERIFY(provider->isDarkMode());
    QCOMPARE(m_windowColor->requests, QList<QRgb>{kDarkWindow}); // one observer, not two
}

void TestThemeProvider::serverSettings_data()
{
    QTest::addColumn<int>("colorIndex");
    QTest::addColumn<int>("fontIndex");
    QTest::addColumn<bool>("serverDark");
    QTest::addColumn<bool>("serverFollow");
    QTest::addColumn<bool>("platformDark");
    QTest::addColumn<QRgb>("expectedColor");
    QTest::addColumn<qreal>("expectedFontSize");
    QTest::addColumn<bool>("expectedDark");

    // The provider starts from colour index 2 (#D4042D) and size index 2 (16).
    QTest::newRow("in range: applied") << 9 << 0 << true << false << false << QRgb(0xFF6FBA2C) << 12.0 << true;
    // Each field is judged on its own: colour index 30 is passed over while size index 3 from the
    // same settings still gives 18. The dark desktop is ignored because the settings do not follow
    // it.
    QTest::newRow("colour 30: current colour stays")
        << 30 << 3 << false << false << true << QRgb(0xFFD4042D) << 18.0 << false;
    // The reverse case: colour 23, the last one, is applied although the size index is not, and 16
    // is the size set beforehand.
    QTest::newRow("size -1 and 4: current size stays")
        << 23 << -1 << false << false << false << QRgb(0xFF607D8B) << 16.0 << false;
    // The server says light but also says to follow, and the desktop is dark, so dark wins.
    QTest::newRow("following: desktop brightness, not the dark flag")
        << 0 << 1 << false << true << true << QRgb(0xFF007CEA) << 14.0 << true;
}

void TestThemeProvider::serverSettings()
{
    QFETCH(int, colorIndex);
    QFETCH(int, fontIndex);
    QFETCH(bool, serverDark);
    QFETCH(bool, serverFollow);
    QFETCH(bool, platformDark);
    QFETCH(QRgb, expectedColor);
    QFETCH(qreal, expectedFontSize);
    QFETCH(bool, expectedDark);

    auto provider = makeProvider();
    // Index 2 differs from both defaults (colour index 0, size index 1), so a value that stays
    // cannot be mistaken for one reset to its default.
    provider->changeThemeColor(2);
    provider->changeFontSize(2);
    m_brightness->setDark(platformDark);
    // The colour change above asked for a window background too; without this the single request
    // expected below would be preceded by that one.
    m_windowColor->requests.clear();
    QSignalSpy spy(provider.get(), &BaseProvider::changed);

    UserSettings settings;
    settings.themeColorIndex = colorIndex;
    settings.fontSizeIndex = fontIndex;
    settings.isDarkMode = serverDark;
    settings.followSystemTheme = serverFollow;
    runTask(provider->loadFromUserSettings(settings));

    QCOMPARE(provider->primaryColor().rgba(), expectedColor);
    QCOMPARE(provider->fontSize(), expectedFontSize);
    QCOMPARE(provider->isDarkMode(), expectedDark);
    QCOMPARE(provider->followSystem(), serverFollow);
    // Server settings initialise the provider by themselves, with no init() before them.
    QVERIFY(provider->isInitialized());
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(m_windowColor->requests, QList<QRgb>{expectedDark ? kDarkWindow : kLightWindow});

    // The preferences hold the server's indices exactly as received, and the resulting flags.
    QCOMPARE(m_storage->getString(kColorEntry), std::optional(QString::number(colorIndex)));
    QCOMPARE(m_storage->getString(kFontEntry), std::optional(QString::number(fontIndex)));
    // The flag that resulted, not the one received: in the following row the server sends false,
    // the desktop is dark, and true is stored.
    QCOMPARE(m_storage->getBool(kDarkEntry), std::optional(expectedDark));
    QCOMPARE(m_storage->getBool(kFollowEntry), std::optional(serverFollow));
}

// Joins the two ways of handling a bad index: the load stores "30" as received and keeps its
// current colour, then init() of the next provider reads "30" and clamps it to 23, which is
// #607D8B.
void TestThemeProvider::serverIndexOutOfRangeClampedAtNextStart()
{
    UserSettings settings;
    settings.themeColorIndex = 30;
    // The temporary provider lives until the end of the full statement, so it is still there while
    // runTask waits for its coroutine.
    runTask(makeProvider()->loadFromUserSettings(settings));

    auto nextStart = makeProvider();
    runTask(nextStart->init());
    QCOMPARE(nextStart->primaryColor().rgba(), QRgb(0xFF607D8B));
}

void TestThemeProvider::noServerSettingsChangeNothing()
{
    auto provider = makeProvider();
    QSignalSpy spy(provider.get(), &BaseProvider::changed);
    runTask(provider->loadFromUserSettings(std::nullopt));
    QVERIFY(!provider->isInitialized());
    QVERIFY(m_storage->getKeys().isEmpty());
    QVERIFY(m_windowColor->requests.isEmpty());
    // Gives a notification that is merely delayed the chance to arrive; without this turn of the
    // event loop a count of 0 would prove little.
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);
}

// The rows sit on both sides of each table's ends: 0 to 23 for colours, 0 to 3 for sizes. A direct
// change with a bad index is dropped whole, whereas init() clamps it and loadFromUserSettings()
// still stores it.
void TestThemeProvider::tableChanges_data()
{
    QTest::addColumn<bool>("isColor");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("applies");

    QTest::newRow("colour 0") << true << 0 << true;
    QTest::newRow("colour 23") << true << 23 << true;
    QTest::newRow("colour 24 ignored") << true << 24 << false;
    QTest::newRow("colour -1 ignored") << true << -1 << false;
    QTest::newRow("size 0") << false << 0 << true;
    QTest::newRow("size 3") << false << 3 << true;
    QTest::newRow("size 4 ignored") << false << 4 << false;
    QTest::newRow("size -1 ignored") << false << -1 << false;
}

void TestThemeProvider::tableChanges()
{
    QFETCH(bool, isColor);
    QFETCH(int, index);
    QFETCH(bool, applies);

    auto provider = makeProvider();
    // Compared with later instead of fixed values, so the ignored rows hold whatever the defaults
    // are.
    const QColor colorBefore = provider->primaryColor();
    const qreal sizeBefore = provider->fontSize();
    QSignalSpy spy(provider.get(), &BaseProvider::changed);

    isColor ? provider->changeThemeColor(index) : provider->changeFontSize(index);

    if (!applies) {
        QCOMPARE(provider->primaryColor(), colorBefore);
        QCOMPARE(provider->fontSize(), sizeBefore);
        QVERIFY2(m_storage->getKeys().isEmpty(), "nothing is written");
        QVERIFY(m_windowColor->requests.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 0);
        return;
    }
    const QString entry = isColor ? kColorEntry : kFontEntry;
    QCOMPARE(m_storage->getString(entry), std::optional(QString::number(index)));
    if (isColor) {
        // Indexing the table directly is fine here because the rows that get this far have an
        // index inside it.
        QCOMPARE(provider->primaryColor().rgba(), ThemeProvider::kThemeColors[index]);
        QCOMPARE(provider->getCurrentThemeColorIndex(), index);
        // A colour change asks for the window background again, and as no dark mode was set the
        // light one is expected.
        QCOMPARE(m_windowColor->requests, QList<QRgb>{kLightWindow});
    } else {
        QCOMPARE(provider->fontSize(), ThemeProvider::kFontSizes[index]);
        QCOMPARE(provider->getCurrentFontSizeIndex(), index);
        QVERIFY2(m_windowColor->requests.isEmpty(), "a size change leaves the window alone");
    }
    QTRY_COMPARE(spy.count(), 1);
}

void TestThemeProvider::themeModeEndsFollowing()
{
    m_brightness->setDark(false);
    auto provider = makeProvider();
    provider->setFollowSystem();
    QVERIFY(provider->followSystem());

    // Dark is the opposite of the desktop's light, so the result can come just from this call and
    // not from following.
    provider->setThemeMode(true);
    QVERIFY(provider->isDarkMode());
    QVERIFY(!provider->followSystem());
    QCOMPARE(m_storage->getBool(kFollowEntry), std::optional(false));
    QCOMPARE(m_storage->getBool(kDarkEntry), std::optional(true));
    QVERIFY2(m_windowColor->requests.isEmpty(), "a mode change leaves the window alone");

    // No longer following: the desktop switching back is not followed.
    runTask(provider->init());
    // Switching to dark first makes the next line a real switch to light, which a provider still
    // following would take over. init() has also read both flags back from storage, so dark
    // survives because setThemeMode() stored it.
    m_brightness->setDark(true);
    m_brightness->setDark(false);
    QVERIFY(provider->isDarkMode());
}

void TestThemeProvider::followSystemTakesPlatformBrightness()
{
    m_brightness->setDark(true);
    auto provider = makeProvider();
    // Puts a stored false in place first, so the true read back below must have been written by
    // setFollowSystem() from the desktop's brightness.
    provider->setThemeMode(false);
    provider->setFollowSystem();
    QVERIFY(provider->isDarkMode());
    QCOMPARE(m_storage->getBool(kFollowEntry), std::optional(true));
    QCOMPARE(m_storage->getBool(kDarkEntry), std::optional(true));
}

void TestThemeProvider::platformSwitch_data()
{
    QTest::addColumn<bool>("following");
    QTest::newRow("following: dark at once, not stored") << true;
    QTest::newRow("not following: ignored") << false;
}

void TestThemeProvider::platformSwitch()
{
    QFETCH(bool, following);
    m_storage->setBool(kFollowEntry, following);
    m_storage->setBool(kDarkEntry, false);
    auto provider = makeProvider();
    runTask(provider->init());
    m_windowColor->requests.clear();
    QSignalSpy spy(provider.get(), &BaseProvider::changed);

    m_brightness->setDark(true);

    // The column doubles as the expected mode: the switch to dark takes effect exactly when
    // following.
    QCOMPARE(provider->isDarkMode(), following);
    // A switch while running changes the mode but not the entry, which still reads false in both
    // rows; init() and setFollowSystem(), in contrast, do store the desktop's value.
    QCOMPARE(m_storage->getBool(kDarkEntry), std::optional(false));
    if (following) {
        QCOMPARE(m_windowColor->requests, QList<QRgb>{kDarkWindow});
        QTRY_COMPARE(spy.count(), 1);
    } else {
        QVERIFY(m_windowColor->requests.isEmpty());
    }
}

void TestThemeProvider::storeFailureEndsTheOperation()
{
    auto provider = makeProvider();
    QSignalSpy spy(provider.get(), &BaseProvider::changed);
    // Arms a failure for one write. The provider stores before it touches the window, so the
    // exception leaves no entry and no background request behind.
    m_storage->failNextWrites(1);
    QVERIFY_THROWS_EXCEPTION(StorageError, provider->changeThemeColor(4));
    QVERIFY(!m_storage->getString(kColorEntry));
    QVERIFY(m_windowColor->requests.isEmpty());

    // The armed failure was used up by the colour change, so this write succeeds. It has to come
    // before the next failNextWrites(), or the seeding itself would throw.
    m_storage->setString(kColorEntry, u"3"_s);
    m_storage->failNextWrites(1);
    UserSettings settings;
    QVERIFY_THROWS_EXCEPTION(StorageError, runTask(provider->loadFromUserSettings(settings)));
    // The provider counts as initialised only once the writes have gone through, so a failed load
    // leaves it as it was.
    QVERIFY(!provider->isInitialized());
}

// The root view writes the flag on every layout; that must not count as a
// change (listeners would rebuild the view again) but bound views re-read it.
void TestThemeProvider::landscapeIsNoChangeForListeners()
{
    auto provider = makeProvider();
    QSignalSpy changed(provider.get(), &BaseProvider::changed);
    QSignalSpy landscape(provider.get(), &ThemeProvider::isLandscapeChanged);
    provider->setLandscape(true);
    provider->setLandscape(true);
    QVERIFY(provider->isLandscape());
    // Two calls with the same value give one signal: the first turns the flag from false to true,
    // the second changes nothing.
    QCOMPARE(landscape.count(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 0);
}

BREVANT_TEST_GUILESS_MAIN(TestThemeProvider)
#include "tst_theme_provider.moc"
