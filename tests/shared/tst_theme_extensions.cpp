/*
 * Checks that theme values follow mode, font size, colour and layout, first as C++ values and then
 * as QML views drawn from them. Where the C++ tests need a provider they build a Fixture of their
 * own, change its provider and read the extensions object made from it. The tests that load QML
 * work on the process-wide ThemeProvider and ThemeExtensions instances instead, so what they set
 * there is shared between them. Provider changes arrive through the event loop and have to be
 * waited for; the layout switch applies at once.
 */
#include "core/providers/theme_provider.h"
#include "failing_storage_service.h"
#include "fake_platform_brightness.h"
#include "shared/constants/app_theme.h"
#include "shared/constants/theme_extensions.h"
#include "shared/utils/snack_bar_queue.h"
#include "shared/utils/window_color_service.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QDir>
#include <QFont>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// A small page drawn only from ThemeExtensions: page background, a card
// with three text roles, a filled button and an input box.
constexpr auto kPage = R"(
import QtQuick
import Brevant

Rectangle {
    width: 360; height: 240
    color: ThemeExtensions.backgroundColor
    // What the theme settings page lists.
    property int paletteSize: ThemeProvider.themeColors.length
    property int fontSizeCount: ThemeProvider.fontSizes.length
    property int shadowCount: ThemeExtensions.shadowListSmall.length

    Rectangle {
        id: card
        x: 16; y: 16; width: parent.width - 32; height: 112
        radius: ThemeExtensions.cardDecoration.radius
        color: ThemeExtensions.cardDecoration.color
        Column {
            x: ThemeExtensions.paddingSymmetricMedium.left
            y: ThemeExtensions.paddingSymmetricMedium.top
            spacing: 6
            Text { text: "会话列表 Conversations"; font: ThemeExtensions.titleLargeStyle.font; color: ThemeExtensions.textPrimary }
            Text { text: "最近的消息 Last message"; font: ThemeExtensions.bodyMediumStyle.font; color: ThemeExtensions.textSecondary }
            Text { text: "昨天 23:59"; font: ThemeExtensions.bodySmallStyle.font; color: ThemeExtensions.textTertiary }
        }
    }
    Rectangle {
        x: 16; y: 144; width: 120; height: 40
        radius: ThemeExtensions.theme.buttonRadius
        color: ThemeExtensions.theme.filledButtonBackground
        Text { anchors.centerIn: parent; text: "确定"; color: ThemeExtensions.theme.filledButtonForeground; font.pixelSize: ThemeExtensions.fontSizeRegular }
    }
    Rectangle {
        x: 152; y: 144; width: parent.width - 168; height: 40
        radius: ThemeExtensions.inputDecoration.radius
        color: ThemeExtensions.inputDecoration.color
        border.width: ThemeExtensions.inputDecoration.borderWidth
        border.color: ThemeExtensions.inputDecoration.borderColor
        Text { x: 12; anchors.verticalCenter: parent.verticalCenter; text: "搜索"; color: ThemeExtensions.textDisabled; font.pixelSize: ThemeExtensions.fontSizeRegular }
    }
    Rectangle {
        x: 16; y: 200; width: parent.width - 32; height: 1
        color: ThemeExtensions.dividerColor
    }
}
)";

// A page inside the overlay layer that snack bars go to.
constexpr auto kLayeredPage = R"(
import QtQuick
import Brevant

OverlayLayer {
    width: 400; height: 300
    Item { objectName: "page"; anchors.fill: parent }
}
)";

// Members are built from top to bottom and destroyed in reverse, so the provider finds its three
// services ready and the extensions object is gone before the provider it was made from. Keep that
// order when adding a member.
struct Fixture
{
    FailingStorageService storage;
    FakePlatformBrightness brightness;
    WindowColorService windowColor;
    // A delay of zero avoids a real wait, but the notification still does not run inside the
    // setter. Several setters called in a row end in one notification, and a test has to let the
    // event loop run, as QTRY_COMPARE does, before it reads the result.
    ThemeProvider provider{storage, brightness, windowColor, BaseProviderTimings{.notifyDelay = 0ms}};
    ThemeExtensions extensions{provider};
};
} // namespace

// QtTest runs the private slots in the order they are declared. A slot whose name ends in _data
// supplies the rows for the slot it is named after, which then runs once per row.
class TestThemeExtensions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void accessors_data();
    void accessors();
    void fixedMetrics();
    void followsProvider();
    void lerpMovesColoursAndSizes();
    void changesBlendInOverTheTransition();
    void snackBars_data();
    void snackBars();
    void pageUnderLightAndDark();
    void sharedViewsFollowTheTheme_data();
    void sharedViewsFollowTheTheme();

private:
    // Deletes the directory with the test object, so the settings path stays valid until the last
    // test has finished.
    QTemporaryDir m_settingsDir;
};

// QtTest calls this once before the first test, so the settings path is in place before a test
// touches the process-wide instances.
void TestThemeExtensions::initTestCase()
{
    // The QML singleton runs over the process instances; keep their
    // preferences out of the user's real settings file.
    useTestSettings(m_settingsDir.path(), u"tst_theme_extensions"_s);
}

void TestThemeExtensions::accessors_data()
{
    QTest::addColumn<int>("fontIndex");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<QList<QRgb>>("colours"); // textPrimary, textSecondary, textTertiary, textDisabled, surface,
                                              // background, divider, unselected
    QTest::addColumn<QList<qreal>>("sizes");  // XSmall, Small, Regular, Medium, Large, XL, XXL

    // The order has to match the list built in accessors(). Tertiary text and unselected share one
    // value in both palettes, so these rows cannot tell a mix-up of those two apart.
    const QList<QRgb> light{0xFF303133, 0xFF606266, 0xFF909399, 0xFFC0C4CC,
                            0xFFFFFFFF, 0xFFF5F7FA, 0xFFE4E7ED, 0xFF909399};
    const QList<QRgb> dark{0xFFE5E5E5, 0xFFB0B0B0, 0xFF808080, 0xFF505050,
                           0xFF2C2C2C, 0xFF1A1A1A, 0xFF505050, 0xFF808080};
    QTest::newRow("14 light portrait") << 1 << false << false << light
                                       << QList<qreal>{9.94, 12.04, 14, 15.96, 18.06, 20.02, 23.94};
    // The wide layout takes 2 off every size; the page background here stays opaque.
    QTest::newRow("14 light landscape") << 1 << false << true << light
                                        << QList<qreal>{7.94, 10.04, 12, 13.96, 16.06, 18.02, 21.94};
    QTest::newRow("18 dark portrait") << 3 << true << false << dark
                                      << QList<qreal>{12.78, 15.48, 18, 20.52, 23.22, 25.74, 30.78};
    // The 2 comes off after scaling, not before: XSmall is 12 × 0.71 - 2 = 6.52, whereas (12 - 2)
    // × 0.71 would give 7.1.
    QTest::newRow("12 dark landscape") << 0 << true << true << dark
                                       << QList<qreal>{6.52, 8.32, 10, 11.68, 13.48, 15.16, 18.52};
}

void TestThemeExtensions::accessors()
{
    QFETCH(int, fontIndex);
    QFETCH(bool, dark);
    QFETCH(bool, landscape);
    QFETCH(QList<QRgb>, colours);
    QFETCH(QList<qreal>, sizes);

    Fixture f;
    f.provider.changeFontSize(fontIndex);
    f.provider.setThemeMode(dark);
    f.provider.setLandscape(landscape);
    // Font size and mode arrive in the same rebuild, so once the regular size is right the colours
    // below can be read without another wait. The layout alone is not enough: in the row for 12 in
    // landscape the size must still drop to 10.
    QTRY_COMPARE(f.extensions.fontSizeRegular(), sizes[2]);
    const ThemeExtensions &e = f.extensions;

    const QList<QRgb> actualColours{e.textPrimary().rgba(),  e.textSecondary().rgba(),  e.textTertiary().rgba(),
                                    e.textDisabled().rgba(), e.surfaceColor().rgba(),   e.backgroundColor().rgba(),
                                    e.dividerColor().rgba(), e.unselectedColor().rgba()};
    QCOMPARE(actualColours, colours);
    QCOMPARE(e.borderColor(), e.dividerColor());
    const QList<qreal> actualSizes{e.fontSizeXSmall(), e.fontSizeSmall(), e.fontSizeRegular(), e.fontSizeMedium(),
                                   e.fontSizeLarge(),  e.fontSizeXL(),    e.fontSizeXXL()};
    // The sizes are products of decimal factors that binary floating point cannot hold exactly,
    // hence a relative comparison. The message names the index, because QVERIFY2 does not print
    // the two values itself.
    for (qsizetype i = 0; i < sizes.size(); ++i)
        QVERIFY2(qFuzzyCompare(actualSizes[i], sizes[i]), qPrintable(u"size %1: %2"_s.arg(i).arg(actualSizes[i])));

    QCOMPARE(e.primaryColor().rgba(), QRgb(0xFF007CEA));
    // In landscape the scaffold colour in the theme data is fully transparent, while the
    // backgroundColor() accessor checked above stays opaque. Code that needs a solid page colour
    // has to use the accessor.
    QCOMPARE(e.theme().scaffoldBackgroundColor.alpha(), landscape ? 0 : 255);
    QCOMPARE(e.bodySmallStyle(), e.textTheme().bodySmall);
    QCOMPARE(e.labelSmallStyle().fontSize, sizes[0]);
    QCOMPARE(e.cardDecoration().color, e.surfaceColor());
    QCOMPARE(e.inputDecoration().color, e.surfaceColor());
    QCOMPARE(e.inputDecoration().borderColor, e.dividerColor());
}

// The first half reads static members and needs no provider. The decorations depend on the theme
// in effect, so they are read from a Fixture.
void TestThemeExtensions::fixedMetrics()
{
    QCOMPARE(ThemeExtensions::radiusXLarge(), 16.0);
    QCOMPARE(ThemeExtensions::paddingSmall(), (ThemeInsets{8, 8, 8, 8}));
    // The first and third values are the horizontal sides, the second and fourth the vertical
    // ones, as the horizontal-only padding on the next line shows with 24, 0, 24, 0.
    QCOMPARE(ThemeExtensions::paddingSymmetricMedium(), (ThemeInsets{16, 8, 16, 8}));
    QCOMPARE(ThemeExtensions::paddingHorizontalLarge(), (ThemeInsets{24, 0, 24, 0}));
    // Black with alpha 0x10, that is 16 of 255 or about 6 %. fromRgba() is needed here because the
    // QColor constructor that takes a QRgb ignores the alpha part.
    const ThemeBoxShadow shadow{.color = QColor::fromRgba(0x10000000), .offsetX = 0, .offsetY = 1, .blurRadius = 2};
    QCOMPARE(ThemeExtensions::shadowListSmall(), QList<ThemeBoxShadow>{shadow});

    Fixture f;
    const ThemeBoxDecoration card = f.extensions.cardDecoration();
    QCOMPARE(card.radius, 8.0);
    QCOMPARE(card.borderWidth, 0.0);
    QCOMPARE(card.shadows, QList<ThemeBoxShadow>{shadow});
    const ThemeBoxDecoration input = f.extensions.inputDecoration();
    QCOMPARE(input.radius, 8.0);
    QCOMPARE(input.borderWidth, 1.0);
    QVERIFY(input.shadows.isEmpty());
}

// No transition duration is set here, so the new theme arrives in a single step and the signal
// count equals the number of rebuilds.
void TestThemeExtensions::followsProvider()
{
    Fixture f;
    QSignalSpy spy(&f.extensions, &ThemeExtensions::themeChanged);
    f.provider.changeThemeColor(2);
    f.provider.changeFontSize(3);
    f.provider.setThemeMode(true);
    QTRY_COMPARE(spy.count(), 1); // one rebuild for the burst
    QCOMPARE(f.extensions.primaryColor().rgba(), QRgb(0xFFD4042D));
    QCOMPARE(f.extensions.fontSizeRegular(), 18.0);
    QCOMPARE(f.extensions.backgroundColor().rgba(), QRgb(0xFF1A1A1A));

    // The layout switch applies at once, without waiting for a notification.
    f.provider.setLandscape(true);
    // Compared without a wait: the signal must already have been sent when setLandscape() returns.
    // The regular size falls from 18 to 16 by the landscape reduction.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(f.extensions.fontSizeRegular(), 16.0);
}

// Works on plain theme data, without a provider or an event loop. At 0 and 1 the result must equal
// the ends exactly, so a finished transition leaves no rounding residue behind.
void TestThemeExtensions::lerpMovesColoursAndSizes()
{
    const ThemeData light = AppTheme::getThemeData(QColor(0xFF0000FF), false, false, 14);
    const ThemeData dark = AppTheme::getThemeData(QColor(0xFFFF0000), true, false, 18);
    QCOMPARE(AppTheme::lerp(light, dark, 0), light);
    QCOMPARE(AppTheme::lerp(light, dark, 1), dark);

    const ThemeData half = AppTheme::lerp(light, dark, 0.5);
    // Blue goes to red, so the red channel runs from 0 to 255 and the blue one from 255 to 0. Both
    // are 127.5 halfway and round to 128.
    QCOMPARE(half.primaryColor.red(), 128);
    QCOMPARE(half.primaryColor.blue(), 128);
    const qreal bodySize = half.textTheme.bodyMedium.fontSize;
    QVERIFY(bodySize > light.textTheme.bodyMedium.fontSize && bodySize < dark.textTheme.bodyMedium.fontSize);
    // What cannot move takes the destination's value.
    QCOMPARE(half.isDark, true);
    QCOMPARE(half.fontFamilies, dark.fontFamilies);
}

// With a duration set, targetTheme() holds the destination while primaryColor() moves towards it
// and themeChanged is sent for the steps between. The colour is recorded at each signal, so the
// path can be checked after the end is reached.
void TestThemeExtensions::changesBlendInOverTheTransition()
{
    Fixture f;
    f.extensions.setTransitionDuration(200);
    const QColor from = f.extensions.primaryColor();
    QList<QColor> drawn;
    connect(&f.extensions, &ThemeExtensions::themeChanged, this,
            [&] { drawn.append(f.extensions.primaryColor()); });

    f.provider.changeThemeColor(2);
    const QColor to = QColor::fromRgba(0xFFD4042D);
    // The target has to change first. Waiting for it separates a provider notification that never
    // came from a transition that never finished.
    QTRY_COMPARE(f.extensions.targetTheme().primaryColor, to);
    QTRY_COMPARE(f.extensions.primaryColor(), to);
    // It did not jump: it passed through colours between the two.
    QVERIFY(drawn.size() > 1);
    QVERIFY(drawn.first() != to);
    // Red runs from 0 in the starting colour 007CEA to 212 in D4042D, so a recorded value strictly
    // between the two proves a real intermediate step.
    QVERIFY(std::ranges::any_of(drawn, [&](const QColor &color) {
        return color.red() > from.red() && color.red() < to.red();
    }));
}

// The helper column holds the name of an invokable method, which snackBars() calls by that string.
// Renaming a method on ThemeExtensions therefore breaks a row at run time, not at compile time.
void TestThemeExtensions::snackBars_data()
{
    QTest::addColumn<QString>("helper");
    QTest::addColumn<QColor>("background");

    QTest::newRow("plain: the snack bar's own colour") << u"showSnackBar"_s << SnackBarQueue::defaultBackgroundColor();
    QTest::newRow("error #F56C6C") << u"showErrorSnackBar"_s << QColor::fromRgba(0xFFF56C6C);
    QTest::newRow("success #67C23A") << u"showSuccessSnackBar"_s << QColor::fromRgba(0xFF67C23A);
    QTest::newRow("warning #E6A23C") << u"showWarningSnackBar"_s << QColor::fromRgba(0xFFE6A23C);
}

void TestThemeExtensions::snackBars()
{
    QFETCH(QString, helper);
    QFETCH(QColor, background);

    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    QQmlComponent component(&engine);
    // The component is compiled from the string; the URL gives it a base address for relative
    // lookups and a name in error messages.
    component.setData(kLayeredPage, QUrl(u"qrc:/Brevant/tests/LayeredPage.qml"_s));
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto *layer = qobject_cast<QQuickItem *>(root.get());
    auto *page = layer->findChild<QQuickItem *>(u"page"_s);
    QVERIFY(page);

    // Goes through the meta-object, the way QML reaches the method. The result of invokeMethod()
    // is not looked at: a wrong name would also show nothing, and it is the bar expected further
    // down that proves the name is right.
    auto call = [&](QObject *context, const QString &text) {
        QMetaObject::invokeMethod(&ThemeExtensions::instance(), helper.toLatin1().constData(),
                                  Q_ARG(QObject *, context), Q_ARG(QString, text));
    };
    SnackBarQueue &queue = SnackBarQueue::instance();
    // The queue is one object for the whole process, so a bar left from an earlier row would spoil
    // the check that nothing is shown.
    queue.clear();

    // A page that is not (or no longer) in a window shows nothing.
    call(nullptr, u"无页面"_s);
    call(page, u"页面已关闭"_s);
    QVERIFY(!queue.current());

    QQuickWindow window;
    // This sets the visual parent only. The item now has a window to show bars in, but root still
    // owns it.
    layer->setParentItem(window.contentItem());
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    call(page, u"已保存"_s);
    // Read straight after the call, so the bar has to be current by the time the helper returns.
    QQuickItem *shown = queue.current();
    QVERIFY(shown);
    QCOMPARE(shown->property("message").toString(), u"已保存"_s);
    QCOMPARE(shown->property("color").value<QColor>(), background);

    // Takes the layer out of the window before the window, declared last, is destroyed first.
    // Clearing the queue then leaves nothing for the next row.
    layer->setParentItem(nullptr);
    queue.clear();
}

// Draws the page under both palettes, saves the pictures for a look, and
// checks the page background in them.
void TestThemeExtensions::pageUnderLightAndDark()
{
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    QQmlComponent component(&engine);
    component.setData(kPage, QUrl(u"qrc:/Brevant/tests/ThemePage.qml"_s));
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto *page = qobject_cast<QQuickItem *>(root.get());
    QVERIFY(page);

    // Reading the lists through QML properties also proves that they reach QML as arrays with a
    // length.
    QCOMPARE(page->property("paletteSize").toInt(), 24);
    QCOMPARE(page->property("fontSizeCount").toInt(), 4);
    QCOMPARE(page->property("shadowCount").toInt(), 1);

    QQuickWindow window;
    window.resize(int(page->width()), int(page->height()));
    page->setParentItem(window.contentItem());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    ThemeProvider &provider = ThemeProvider::instance();
    const QString outDir = QDir::temp().filePath(u"brevant-theme"_s);
    QDir().mkpath(outDir);
    for (const bool dark : {false, true}) {
        provider.setThemeMode(dark);
        const QRgb background = dark ? 0xFF1A1A1A : 0xFFF5F7FA;
        QTRY_COMPARE(ThemeExtensions::instance().backgroundColor().rgba(), background);
        QImage image;
        // The scene may still show the old colours after the theme has changed, so the window is
        // grabbed again on each try, and image keeps the frame that matched. Point (2, 2) lies
        // outside the card, which starts at 16. The point (40, 120) checked next lies inside it, 8
        // pixels above its lower edge at 16 + 112 = 128. Both assume a device pixel ratio of 1.
        QTRY_VERIFY((image = window.grabWindow(), !image.isNull() && image.pixel(2, 2) == background));
        // The card (surface colour) shows over the page.
        QCOMPARE(image.pixel(40, 120), dark ? QRgb(0xFF2C2C2C) : QRgb(0xFFFFFFFF));
        // The dark pass comes last and leaves the process-wide provider dark, so a test that
        // follows has to set the mode it needs.
        image.save(QDir(outDir).filePath(dark ? u"page-dark.png"_s : u"page-light.png"_s));
    }
}

void TestThemeExtensions::sharedViewsFollowTheTheme_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("fontSizeIndex");
    QTest::addColumn<QRgb>("surface");
    QTest::addColumn<QRgb>("divider");
    QTest::addColumn<QRgb>("text");
    QTest::addColumn<QRgb>("tertiary");
    QTest::addColumn<QRgb>("disabled");
    QTest::addColumn<QRgb>("background");
    QTest::addColumn<int>("titleSize");
    QTest::addColumn<int>("regularSize");

    // Title: the display-small role (1.29 × the base size); regular: the body-large role.
    QTest::newRow("light, base size 14") << false << 1 << QRgb(0xFFFFFFFF) << QRgb(0xFFE4E7ED) << QRgb(0xFF303133)
                                         << QRgb(0xFF909399) << QRgb(0xFFC0C4CC) << QRgb(0xFFF5F7FA) << 18 << 14;
    // Title size is 18 × 1.29 = 23.22, which a whole pixel size holds as 23. Divider and disabled
    // text are the same grey in this palette, so it takes the light row to tell them apart.
    QTest::newRow("dark, base size 18") << true << 3 << QRgb(0xFF2C2C2C) << QRgb(0xFF505050) << QRgb(0xFFE5E5E5)
                                        << QRgb(0xFF808080) << QRgb(0xFF505050) << QRgb(0xFF1A1A1A) << 23 << 18;
}

// The bottom sheet, the blank page and the placeholder page take their
// colours and sizes from the theme in effect.
void TestThemeExtensions::sharedViewsFollowTheTheme()
{
    QFETCH(bool, dark);
    QFETCH(int, fontSizeIndex);
    QFETCH(QRgb, surface);
    QFETCH(QRgb, divider);
    QFETCH(QRgb, text);
    QFETCH(QRgb, tertiary);
    QFETCH(QRgb, disabled);
    QFETCH(QRgb, background);
    QFETCH(int, titleSize);
    QFETCH(int, regularSize);

    ThemeProvider &provider = ThemeProvider::instance();
    provider.setThemeMode(dark);
    provider.changeFontSize(fontSizeIndex);
    // Both waits are needed before a view is made: the views are read right after creation,
    // without waiting for a later theme change.
    QTRY_COMPARE(ThemeExtensions::instance().backgroundColor().rgba(), background);
    QTRY_COMPARE(ThemeExtensions::instance().fontSizeRegular(), qreal(ThemeProvider::kFontSizes[fontSizeIndex]));

    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    // Initial properties are set during creation, so a view never exists without them. The
    // component may go away once it has made the object, but the engine must outlive the views,
    // which is why it is declared before them. A failed load gives a null pointer that the caller
    // checks.
    const auto make = [&](const QString &view, const QVariantMap &properties) {
        QQmlComponent component(&engine, QUrl(u"qrc:/Brevant/shared/widgets/"_s + view));
        std::unique_ptr<QObject> made(component.createWithInitialProperties(properties));
        if (!made) qWarning() << component.errorString();
        return std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem *>(made.release()));
    };
    const auto colour = [](QObject *item, const char *property) {
        return item->property(property).value<QColor>().rgba();
    };
    const auto pixelSize = [](QObject *item) { return item->property("font").value<QFont>().pixelSize(); };

    // The parts inside a view are found by objectName, so those names in the QML files are part of
    // what this test relies on.
    const auto sheet = make(u"BottomSheet.qml"_s, {{u"title"_s, u"操作"_s}});
    QVERIFY(sheet);
    QObject *sheetBackground = sheet->findChild<QObject *>(u"sheetBackground"_s);
    QObject *handle = sheet->findChild<QObject *>(u"dragHandle"_s);
    QObject *title = sheet->findChild<QObject *>(u"sheetTitle"_s);
    QVERIFY(sheetBackground && handle && title);
    QCOMPARE(colour(sheetBackground, "color"), surface);
    QCOMPARE(colour(handle, "color"), divider);
    QCOMPARE(colour(title, "color"), text);
    QCOMPARE(pixelSize(title), titleSize);

    const auto empty = make(u"EmptyView.qml"_s, {});
    QVERIFY(empty);
    QCOMPARE(colour(empty.get(), "color"), background);
    QCOMPARE(colour(empty.get(), "iconColor"), disabled);

    const auto placeholder = make(u"PlaceholderPage.qml"_s, {{u"pageName"_s, u"聊天"_s}, {u"routeName"_s, u"/chat"_s}});
    QVERIFY(placeholder);
    QObject *pageName = placeholder->findChild<QObject *>(u"pageName"_s);
    QObject *routeName = placeholder->findChild<QObject *>(u"routeName"_s);
    QVERIFY(pageName && routeName);
    QCOMPARE(colour(placeholder.get(), "color"), background);
    QCOMPARE(colour(pageName, "color"), text);
    QCOMPARE(pixelSize(pageName), titleSize);
    QCOMPARE(colour(routeName, "color"), tertiary);
    QCOMPARE(pixelSize(routeName), regularSize);

    // Puts the process-wide provider back to light and font index 1, so the last row's dark theme
    // and larger text do not carry over.
    provider.setThemeMode(false);
    provider.changeFontSize(1);
}

// The moc output has to be included below because a class with Q_OBJECT is defined in this source
// file and not in a header.
BREVANT_TEST_MAIN(TestThemeExtensions)
#include "tst_theme_extensions.moc"
