/*
 * Checks the geometry, text, colours and painted pixels of small QML pieces in a real window. Each
 * test writes a QML fragment, which load() wraps in a common window, and then finds the items by
 * object name to compare their properties. Where painting matters, grabWhen() takes window images
 * until one meets a condition, and the test checks that image again. The scene is a member shared
 * by the tests and reset after each row, so item pointers are good only within one row. Expected
 * colours come from the theme singleton, whose settings are redirected before the first scene
 * loads.
 */
#include "core/providers/theme_provider.h"
#include "pixel_checks.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "shared/constants/theme_extensions.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QAccessible>
#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The badge's red, looked for in the strip just above the icon.
const QColor kKitRed(0xF5, 0x6C, 0x6C);
// What the rows of the section tests are painted in, far from every theme colour.
const QColor kRowGreen(0x00, 0xC0, 0x40);
// Image.PreserveAspectCrop: the picture covers its box.
constexpr int kPreserveAspectCrop = 2;

// A window on the page background holding `body` at (40, 40), with `taps`
// counting what callbacks the body is given.
QString piecesScene(const QString &body)
{
    // The offset of 40 leaves room for parts that reach outside the body, such as a badge 4 above
    // its icon. The id `window` is visible to the body, so a callback can write window.taps++.
    return uR"(
import QtQuick
import QtQuick.Window
import Brevant

Window {
    id: window
    width: 480
    height: 480
    visible: true
    color: ThemeExtensions.backgroundColor

    property int taps: 0

    Item {
        x: 40
        y: 40
        width: 400
        height: 400
        %1
    }
}
)"_s.arg(body);
}

QRect sceneArea(const QQuickItem *item)
{
    // toAlignedRect() rounds outwards: an item at x 10.4 that is 20 wide gives the pixel columns
    // 10 to 30.
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
}

QString entry(QAccessible::Role role, const QString &name)
{
    // The role is written as its number, so static text named 通用 gives "41:通用". The name goes in
    // last, so a percent marker inside it is not taken for a placeholder.
    return u"%1:%2"_s.arg(int(role)).arg(name);
}
} // namespace

// The shared pieces around page content: the count badges, the tool grid's
// columns and cells, the avatar's letter, the section card's dividers and
// corners, the empty states as assistive technology reads them, and all of
// them on one page under both palettes.
class TestLayoutPieces : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs this after every data row, also after one that failed.
    void cleanup();

    void unreadBadge_data();
    void unreadBadge();
    void featureGridColumns_data();
    void featureGridColumns();
    void featureGridCell();
    void avatarView_data();
    void avatarView();
    void sectionWidget_data();
    void sectionWidget();
    void emptyStates_data();
    void emptyStates();
    void assistiveTechnologyReadsThePieces();
    void piecesUnderLightAndDark();

private:
    // Returns a bool for the caller to QVERIFY, because a QVERIFY in here would leave this helper
    // and not the test.
    bool load(const QString &body);
    // Searches from the window's content item, so a scene has to be loaded first.
    QQuickItem *item(const QString &name) const { return itemNamed(m_scene.window()->contentItem(), name); }
    // The window once it has painted `ready`.
    QImage grabWhen(const std::function<bool(const QImage &)> &ready) const;

    // Declared before the scene and so destroyed after it: the settings directory outlives the
    // items.
    QTemporaryDir m_settingsDir;
    QmlScene m_scene;
};

void TestLayoutPieces::initTestCase()
{
    // The theme singleton reads the process preferences: keep them out of the user's file.
    useTestSettings(m_settingsDir.path(), u"tst_layout_pieces"_s);
}

void TestLayoutPieces::cleanup()
{
    m_scene.reset();
}

bool TestLayoutPieces::load(const QString &body)
{
    if (!m_scene.load(piecesScene(body))) {
        // noquote() keeps the line breaks of the QML errors readable; qWarning() would otherwise
        // print the string quoted and escaped.
        qWarning().noquote() << m_scene.errorString();
        return false;
    }
    return true;
}

// Polls with a new grab each time until `ready` accepts one, and returns that very image. When
// qWaitFor() runs out of time the result is a null image, so callers repeat their checks on what
// they get.
QImage TestLayoutPieces::grabWhen(const std::function<bool(const QImage &)> &ready) const
{
    QImage image;
    // Canvas items paint a frame or two after the scene itself.
    if (!QTest::qWaitFor([&] {
            image = m_scene.window()->grabWindow();
            // `ready` is not asked about a null grab, so it may read pixels straight away.
            return !image.isNull() && ready(image);
        }))
        return {};
    return image;
}

void TestLayoutPieces::unreadBadge_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text"); // empty: no badge

    QTest::newRow("0: no badge") << 0 << QString();
    QTest::newRow("below 0: no badge") << -3 << QString();
    QTest::newRow("5") << 5 << u"5"_s;
    // 99 is the last count shown as a number; 100 is the first to be cut to "99+".
    QTest::newRow("99: the count itself") << 99 << u"99"_s;
    QTest::newRow("100: 99+") << 100 << u"99+"_s;
    QTest::newRow("far above: 99+") << 12345 << u"99+"_s;
}

void TestLayoutPieces::unreadBadge()
{
    QFETCH(int, count);
    QFETCH(QString, text);

    QVERIFY(load(uR"(
        UnreadBadge {
            objectName: "holder"
            count: %1
            Rectangle { objectName: "icon"; width: 24; height: 24; color: "#3060C0" }
        })"_s.arg(count)));
    QQuickItem *holder = item(u"holder"_s);
    QQuickItem *icon = item(u"icon"_s);
    QQuickItem *badge = item(u"unreadBadge"_s);
    // The badge item has to exist for a count of 0 or less too; visibility alone tells whether it
    // shows.
    QVERIFY(holder && icon && badge);
    // The badge lies over the view; the view keeps its size.
    QCOMPARE(holder->size(), QSizeF(24, 24));

    QCOMPARE(badge->isVisible(), !text.isEmpty());
    // The rest measures a badge that is shown, so the rows with no badge end here.
    if (text.isEmpty()) return;
    QCOMPARE(itemNamed(badge, u"countBadgeText"_s)->property("text").toString(), text);
    // Over the top-right corner, 4 outside it on both axes, at least 16 × 16.
    QCOMPARE(badge->x() + badge->width(), icon->width() + 4);
    // With the 24-wide icon the badge's right edge is at 28 and its top at -4, in the view's
    // coordinates.
    QCOMPARE(badge->y(), -4.0);
    QVERIFY(badge->width() >= 16 && badge->height() >= 16);
    // Half the minimum size of 16, so the smallest badge is a full circle.
    QCOMPARE(badge->property("radius").toReal(), 8.0);
    // Nothing clips what reaches past the view: the red shows above its top edge.
    const QRect iconArea = sceneArea(icon);
    // QRect::right() is the last column inside. For an icon at (40, 40) it is 63, so the strip
    // covers columns 59 to 64 and rows 37 and 38, above the icon's top at 40 and inside the badge,
    // which starts at 36.
    const QRect aboveIcon(iconArea.right() - 4, iconArea.top() - 3, 6, 2);
    const QImage image = grabWhen([&](const QImage &shot) { return shows(shot, aboveIcon, kKitRed); });
    QVERIFY(shows(image, aboveIcon, kKitRed));
}

// The widths sit on both sides of each step: a column needs a full 80 of width, and below 80 there
// is still one. 159 / 80 gives 1, 160 / 80 gives 2.
void TestLayoutPieces::featureGridColumns_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");

    QTest::newRow("79: one column") << 79 << 1;
    QTest::newRow("80: one") << 80 << 1;
    QTest::newRow("159: still one") << 159 << 1;
    QTest::newRow("160: two") << 160 << 2;
    QTest::newRow("400: five") << 400 << 5;
}

void TestLayoutPieces::featureGridColumns()
{
    QFETCH(int, width);
    QFETCH(int, columns);

    // The grid is given no width of its own; it has to take that of the item around it.
    QVERIFY(load(uR"(
        Item {
            width: %1
            FeatureGrid {
                objectName: "grid"
                items: [
                    FeatureGridItemData { icon: "lock"; label: "审批" },
                    FeatureGridItemData { icon: "lock"; label: "考勤" },
                    FeatureGridItemData { icon: "lock"; label: "日报" },
                    FeatureGridItemData { icon: "lock"; label: "公告" },
                    FeatureGridItemData { icon: "lock"; label: "网盘" }
                ]
            }
        })"_s.arg(width)));
    QQuickItem *grid = item(u"grid"_s);
    const QList<QQuickItem *> cells = itemsNamed(grid, u"featureGridCell"_s);
    QCOMPARE(cells.size(), 5);

    // Distinct left edges count the columns and distinct top edges count the rows, whatever order
    // the cells come in.
    QSet<qreal> lefts;
    QSet<qreal> tops;
    for (const QQuickItem *cell : cells) {
        const QPointF at = cell->mapToItem(grid, QPointF(0, 0));
        lefts.insert(at.x());
        tops.insert(at.y());
        // Square cells.
        QCOMPARE(cell->width(), cell->height());
    }
    QCOMPARE(lefts.size(), columns);
    // Division rounded up: five cells in 2 columns give (5 + 1) / 2 = 3 rows, the last one part
    // filled.
    const int rows = (5 + columns - 1) / columns;
    QCOMPARE(tops.size(), rows);
    // 8 of padding around, 8 between cells; as high as its rows.
    const qreal cell = cells.constFirst()->width();
    QCOMPARE(cells.constFirst()->mapToItem(grid, QPointF(0, 0)), QPointF(8, 8));
    // The cells share what the padding and gaps leave. At 160 with 2 columns a cell is 68: 8 + 136
    // + 8 + 8 = 160.
    QCOMPARE(8 + columns * cell + (columns - 1) * 8 + 8, qreal(width));
    // As cells are square, the height follows from the width: 3 rows of 68 give 8 + 204 + 16 + 8 =
    // 236.
    QCOMPARE(grid->height(), 8 + rows * cell + (rows - 1) * 8 + 8);
}

void TestLayoutPieces::featureGridCell()
{
    // The first tool has both a badge count and a callback, the second neither, so one scene
    // covers both cases.
    QVERIFY(load(uR"(
        FeatureGrid {
            objectName: "grid"
            width: 240
            items: [
                FeatureGridItemData { icon: "lock"; label: "审批"; badgeCount: 120; tapCallback: () => window.taps++ },
                FeatureGridItemData { icon: "lock"; label: "考勤" }
            ]
        })"_s));
    const QList<QQuickItem *> cells = itemsNamed(item(u"grid"_s), u"featureGridCell"_s);
    QCOMPARE(cells.size(), 2);

    QQuickItem *badge = itemNamed(cells.at(0), u"featureGridBadge"_s);
    QVERIFY(badge->isVisible());
    QCOMPARE(itemNamed(badge, u"countBadgeText"_s)->property("text").toString(), u"99+"_s);
    // Over the 32-point icon's top-right corner: 4 above it, 8 past its right edge.
    QCOMPARE(badge->x() + badge->width(), 32 + 8.0);
    QCOMPARE(badge->y(), -4.0);
    // A tool with no badgeCount keeps its badge item, hidden.
    QVERIFY(!itemNamed(cells.at(1), u"featureGridBadge"_s)->isVisible());
    QCOMPARE(itemNamed(cells.at(0), u"featureGridLabel"_s)->property("text").toString(), u"审批"_s);

    // A tap anywhere on the card runs the tool; a tool without an action does nothing.
    const QRect first = sceneArea(cells.at(0));
    // Near the bottom-right corner, to show that the whole card takes the tap and not just its
    // icon or label.
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, {}, first.bottomRight() - QPoint(4, 4));
    QCOMPARE(m_scene.window()->property("taps").toInt(), 1);
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, {}, sceneArea(cells.at(1)).center());
    // Still 1: the second tap neither ran the first tool's callback nor counted by itself.
    QCOMPARE(m_scene.window()->property("taps").toInt(), 1);
}

void TestLayoutPieces::avatarView_data()
{
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("letter"); // empty: the picture is shown

    // The blanks are trimmed first; otherwise the last character would be a space. "li lei" ends
    // in i, shown as I.
    QTest::newRow("blanks around a Latin name: its last letter, upper-cased")
        << u"avatar: \"\"; name: \"  li lei \""_s << u"I"_s;
    QTest::newRow("a two-character Chinese name: the second") << u"avatar: \"\"; name: \"李雷\""_s << u"雷"_s;
    QTest::newRow("no name") << u"avatar: \"\""_s << u"?"_s;
    QTest::newRow("a null name") << u"avatar: \"\"; name: null"_s << u"?"_s;
    // Trimming leaves nothing, so this ends like a missing name.
    QTest::newRow("a name of blanks") << u"avatar: \"\"; name: \"   \""_s << u"?"_s;
    QTest::newRow("a picture wins over the name") << u"avatar: \"avatars/u1.png\"; name: \"李雷\""_s << QString();
}

void TestLayoutPieces::avatarView()
{
    QFETCH(QString, fields);
    QFETCH(QString, letter);

    // The row's fields are QML source, pasted in as properties. This lets a row leave `name` out
    // altogether, which is a different case from setting it to null.
    QVERIFY(load(u"AvatarView { objectName: \"avatar\"; width: 44; height: 44; %1 }"_s.arg(fields)));
    QQuickItem *avatar = item(u"avatar"_s);
    QQuickItem *placeholder = itemNamed(avatar, u"avatarPlaceholder"_s);
    QQuickItem *picture = itemNamed(avatar, u"avatarPicture"_s);
    // Picture and placeholder exclude each other: the one not in use is not merely hidden, the
    // lookup finds no such item.
    if (letter.isEmpty()) {
        QVERIFY(picture && !placeholder);
        // The server path goes to the image view as it is, cropped to fill, corners of 6.
        QCOMPARE(picture->property("url").toString(), u"avatars/u1.png"_s);
        QCOMPARE(picture->property("fit").toInt(), kPreserveAspectCrop);
        QCOMPARE(picture->property("borderRadius").toReal(), 6.0);
        QCOMPARE(picture->size(), QSizeF(44, 44));
        return;
    }
    QVERIFY(placeholder && !picture);
    QCOMPARE(placeholder->size(), QSizeF(44, 44));
    QCOMPARE(placeholder->property("color").value<QColor>(), QColor(0xE0, 0xE0, 0xE0));
    QCOMPARE(placeholder->property("radius").toReal(), 6.0);
    QQuickItem *text = itemNamed(avatar, u"avatarLetter"_s);
    QCOMPARE(text->property("text").toString(), letter);
    // In black, at half the width.
    QCOMPARE(text->property("color").value<QColor>(), QColor(Qt::black));
    // 44 / 2 = 22 pixels.
    QCOMPARE(text->property("font").value<QFont>().pixelSize(), 22);
}

void TestLayoutPieces::sectionWidget_data()
{
    QTest::addColumn<int>("children");
    QTest::addColumn<int>("dividers");

    QTest::newRow("none: an empty card") << 0 << 0;
    QTest::newRow("one: rounded all round, no divider") << 1 << 0;
    QTest::newRow("three: two dividers") << 3 << 2;
}

void TestLayoutPieces::sectionWidget()
{
    QFETCH(int, children);
    QFETCH(int, dividers);

    QString rows;
    // The rows set a height but no width, so any width they have comes from the card. Their names,
    // row0 onwards, are used for the lookups below.
    for (int i = 0; i < children; ++i)
        rows += uR"(Rectangle { objectName: "row%1"; height: 40; color: "%2" })"_s.arg(i).arg(kRowGreen.name());
    QVERIFY(load(uR"(SectionWidget { objectName: "section"; width: 300; title: "通用"; %1 })"_s.arg(rows)));
    QQuickItem *section = item(u"section"_s);
    QQuickItem *card = itemNamed(section, u"sectionCard"_s);
    QQuickItem *title = itemNamed(section, u"sectionTitle"_s);
    QCOMPARE(title->property("text").toString(), u"通用"_s);
    // 8 above and below the title by default; the card right below it.
    QCOMPARE(title->property("topPadding").toReal(), 8.0);
    QCOMPARE(title->property("bottomPadding").toReal(), 8.0);
    QCOMPARE(title->property("leftPadding").toReal(), 0.0);

    // Only visible dividers are counted, so one that exists but is hidden does not fail the row.
    QList<QQuickItem *> shownDividers;
    for (QQuickItem *divider : itemsNamed(card, u"sectionDivider"_s))
        if (divider->isVisible()) shownDividers.append(divider);
    QCOMPARE(shownDividers.size(), dividers);
    for (const QQuickItem *divider : shownDividers) {
        QCOMPARE(divider->height(), 1.0);
        QVERIFY(sameColour(divider->property("color").value<QColor>(), ThemeExtensions::instance().dividerColor()));
    }
    // Each divider adds its own 1 to the height: three rows give 3 * 40 + 2 = 122, and an empty
    // card gives 0.
    QCOMPARE(card->height(), children * 40.0 + dividers);
    // An empty card has no rows to measure and no area to look for pixels in.
    if (children == 0) return;

    QCOMPARE(card->y(), title->height());
    // Every row takes the card's width.
    for (int i = 0; i < children; ++i)
        QCOMPARE(item(u"row%1"_s.arg(i))->width(), 300.0);
    // The card's outer corners show the page behind them, not the rows; a
    // row's inner corners stay square.
    const QRect area = sceneArea(card);
    const QColor backdrop = ThemeExtensions::instance().backgroundColor();
    // Four squares of 2 by 2 pixels, one inside each corner. right() and bottom() name the last
    // pixel, so a card from x 40 that is 300 wide ends at 339, and its right-hand squares start at
    // 338.
    const QList<QRect> outerCorners{
        QRect(area.topLeft(), QSize(2, 2)), QRect(area.topRight() - QPoint(1, 0), QSize(2, 2)),
        QRect(area.bottomLeft() - QPoint(0, 1), QSize(2, 2)), QRect(area.bottomRight() - QPoint(1, 1), QSize(2, 2))};
    // Waits only for the green to be gone from the corners, which a frame without any rows would
    // also meet. The checks below therefore ask for the page colour there and for green in the
    // centre.
    const QImage image = grabWhen([&](const QImage &shot) {
        for (const QRect &corner : outerCorners)
            if (shows(shot, corner, kRowGreen)) return false;
        return true;
    });
    for (const QRect &corner : outerCorners) {
        QVERIFY2(!shows(image, corner, kRowGreen), qPrintable(u"a row shows at a corner of the card"_s));
        QVERIFY(shows(image, corner, backdrop));
    }
    // With three rows the centre falls in the middle one, clear of the dividers.
    QVERIFY(shows(image, QRect(area.center(), QSize(1, 1)), kRowGreen));
    // Only the middle of three rows has no corner on the card's edge, so both of its tested
    // corners have to be filled.
    if (children == 3) {
        const QRect middle = sceneArea(item(u"row1"_s));
        QVERIFY(shows(image, QRect(middle.topLeft(), QSize(1, 1)), kRowGreen));
        QVERIFY(shows(image, QRect(middle.bottomRight(), QSize(1, 1)), kRowGreen));
    }
}

void TestLayoutPieces::emptyStates_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<qreal>("iconSize");
    // The distance from the icon's bottom edge to the message's top edge.
    QTest::addColumn<qreal>("gap");
    QTest::addColumn<QString>("message");

    QTest::newRow("EmptyState: 8 below the icon")
        << u"EmptyState"_s << u"icon: \"searchOff\"; message: \"无匹配结果\""_s << 64.0 << 8.0 << u"无匹配结果"_s;
    QTest::newRow("EmptyWidget: 12 below the icon, at its size")
        << u"EmptyWidget"_s << u"icon: \"errorOutline\"; message: \"加载失败\"; iconSize: 48"_s << 48.0 << 12.0
        << u"加载失败"_s;
    // No fields are given: the icon size and the message are the type's own defaults.
    QTest::newRow("EmptyContactsWidget") << u"EmptyContactsWidget"_s << QString() << 64.0 << 12.0 << u"暂无联系人"_s;
}

void TestLayoutPieces::emptyStates()
{
    QFETCH(QString, type);
    QFETCH(QString, fields);
    QFETCH(qreal, iconSize);
    QFETCH(qreal, gap);
    QFETCH(QString, message);

    // Both values go in with one arg() call, so a percent marker in `type` or `fields` is not
    // replaced in turn.
    QVERIFY(load(uR"(%1 { objectName: "piece"; width: 300; height: 300; %2 })"_s.arg(type, fields)));
    QQuickItem *piece = item(u"piece"_s);
    // EmptyContactsWidget is an EmptyWidget.
    const QString parts = type == u"EmptyState"_s ? u"emptyState"_s : u"emptyWidget"_s;
    QQuickItem *icon = itemNamed(piece, parts + u"Icon"_s);
    QQuickItem *text = itemNamed(piece, parts + u"Message"_s);
    QCOMPARE(text->property("text").toString(), message);
    QCOMPARE(icon->width(), iconSize);
    // Both points are mapped to the piece first, since the icon and text need not share a parent.
    QCOMPARE(text->mapToItem(piece, QPointF(0, 0)).y() - icon->mapToItem(piece, QPointF(0, icon->height())).y(), gap);
    // Centred on the area; a short message stays on one line.
    const QPointF iconCentre = icon->mapToItem(piece, QPointF(icon->width() / 2, icon->height() / 2));
    // Half of the piece's width of 300.
    QCOMPARE(iconCentre.x(), 150.0);
    QCOMPARE(text->property("lineCount").toInt(), 1);
    QVERIFY(sameColour(text->property("color").value<QColor>(), ThemeExtensions::instance().textTertiary()));
}

void TestLayoutPieces::assistiveTechnologyReadsThePieces()
{
    QVERIFY(load(uR"(
        Column {
            spacing: 8
            EmptyState { width: 300; icon: "searchOff"; message: "无匹配结果" }
            EmptyWidget { width: 300; icon: "errorOutline"; message: "加载失败"; iconSize: 48 }
            EmptyContactsWidget { width: 300 }
            UnreadBadge { count: 7; Rectangle { width: 24; height: 24 } }
            AvatarView { width: 44; height: 44; avatar: ""; name: "韩梅梅" }
            SectionWidget { width: 300; title: "通用" }
            FeatureGrid { width: 300; items: [FeatureGridItemData { icon: "lock"; label: "审批"; badgeCount: 3 }] }
        })"_s));
    // The list may hold more than is asked for; the loop only requires that each expected pair of
    // role and name is there, matched as a whole string.
    const QStringList entries = accessibleEntries(m_scene.window());
    for (const QString &expected :
         {entry(QAccessible::StaticText, u"无匹配结果"_s), entry(QAccessible::StaticText, u"加载失败"_s),
          entry(QAccessible::StaticText, u"暂无联系人"_s), entry(QAccessible::StaticText, u"7"_s),
          entry(QAccessible::Graphic, u"韩梅梅"_s), entry(QAccessible::StaticText, u"通用"_s),
          entry(QAccessible::Button, u"审批"_s)})
        QVERIFY2(entries.contains(expected), qPrintable(expected + u" not in "_s + entries.join(u", "_s)));
}

void TestLayoutPieces::piecesUnderLightAndDark()
{
    // The -32 offsets cancel most of the wrapper's 40, so the pieces start at (8, 8). Two columns
    // of 200 and 240 with 16 between them then end at x 464, inside the 480 of the window.
    QVERIFY(load(uR"(
        Row {
            x: -32
            y: -32
            spacing: 16
            Column {
                width: 200
                spacing: 12
                Row {
                    spacing: 24
                    UnreadBadge { count: 5; AppIcon { icon: "personOutline"; size: 24 } }
                    UnreadBadge { count: 100; AppIcon { icon: "groupAdd"; size: 24 } }
                    AvatarView { width: 40; height: 40; avatar: ""; name: "韩梅梅" }
                    AvatarView { width: 40; height: 40; avatar: ""; name: "" }
                }
                EmptyState { width: 200; height: 120; icon: "searchOff"; message: "无匹配结果" }
                EmptyContactsWidget { width: 200; height: 120 }
                Row {
                    spacing: 16
                    PopupMenuRow { icon: "groupAdd"; text: "发起群聊" }
                    // As on the narrow layout's bar, in the theme colour.
                    Rectangle {
                        width: 48
                        height: 48
                        color: ThemeExtensions.primaryColor
                        ChatMenuPopupButton { anchors.centerIn: parent }
                    }
                }
            }
            Column {
                width: 240
                spacing: 4
                SectionWidget {
                    objectName: "section"
                    title: "通用"
                    SettingsMenuItem { icon.name: "lock"; title: "隐私设置"; tapCallback: () => {} }
                    SettingsMenuItem { icon.name: "personOutline"; title: "账号与安全"; tapCallback: () => {} }
                    SettingsMenuItem { icon.name: "qrScanner"; title: "我的二维码"; tapCallback: () => {} }
                }
                FeatureGrid {
                    objectName: "grid"
                    items: [
                        FeatureGridItemData { icon: "errorOutline"; label: "审批"; badgeCount: 3 },
                        FeatureGridItemData { icon: "cloudOff"; label: "网盘" },
                        FeatureGridItemData { icon: "personAdd"; label: "通讯录"; badgeCount: 120 }
                    ]
                }
            }
        })"_s));

    ThemeProvider &provider = ThemeProvider::instance();
    // The pictures go to the system's temporary directory and not to m_settingsDir, which is
    // deleted with the test object, so they can be looked at after the run.
    const QString outDir = QDir::temp().filePath(u"brevant-widgets"_s);
    QDir().mkpath(outDir);
    // One loaded scene goes through both palettes, so the second pass also shows that the pieces
    // follow a theme change while they are on screen.
    for (const bool dark : {false, true}) {
        provider.setThemeMode(dark);
        // Written as alpha, red, green, blue with full alpha, the form that rgba() and
        // QImage::pixel() return.
        const QRgb background = dark ? 0xFF1A1A1A : 0xFFF5F7FA;
        QTRY_COMPARE(ThemeExtensions::instance().backgroundColor().rgba(), background);
        // The section card's corner shows the page of this palette behind it;
        // the tools' icons (canvases, painted a frame later) are in the theme colour.
        const QRect card = sceneArea(itemNamed(item(u"section"_s), u"sectionCard"_s));
        const QRect corner(card.topLeft(), QSize(1, 1));
        const QRect tools = sceneArea(item(u"grid"_s));
        const QColor primary = ThemeExtensions::instance().primaryColor();
        // All three conditions have to hold in the same frame. Pixel (2, 2) lies outside the
        // pieces, which start at 8, so it shows the bare page.
        const QImage image = grabWhen([&](const QImage &shot) {
            return shot.pixel(2, 2) == background && shows(shot, corner, QColor::fromRgb(background)) &&
                   shows(shot, tools, primary);
        });
        QVERIFY(shows(image, tools, primary));
        QCOMPARE(image.pixel(2, 2), background);
        QVERIFY(shows(image, corner, QColor::fromRgb(background)));
        QVERIFY(image.save(QDir(outDir).filePath(dark ? u"pieces-dark.png"_s : u"pieces-light.png"_s)));
    }
    // The provider is a singleton, so the light mode is put back for whatever runs next in this
    // process.
    provider.setThemeMode(false);
}

BREVANT_TEST_MAIN(TestLayoutPieces)
#include "tst_layout_pieces.moc"
