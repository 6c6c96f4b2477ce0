/*
 * Loads one window with all the media and card bubbles, then checks it from three sides: item
 * sizes, the names given to assistive technology, and the pixels drawn. The fixture first points
 * settings, file manager and size cache at test state, since the views reach these through shared
 * instances. The single test then loads the scene, hands it two generated pictures and polls until
 * decoding and painting have caught up. The steps build on each other: the tall picture's pixels
 * are looked up in the box whose size was checked before.
 */
#include "core/services/file_manager.h"
#include "features/chat/widgets/message_types/file_cache_watcher.h"
#include "features/chat/widgets/message_types/image_message_sizes.h"
#include "pixel_checks.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QAccessible>
#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// Image, video and card bubbles of the peer (left) and of the user (right).
constexpr auto kMediaScene = R"(
import QtQuick
import QtQuick.Window
import Brevant

Window {
    width: 900
    height: 860
    visible: true
    color: ThemeExtensions.backgroundColor

    property string widePicture
    property string tallPicture

    component Bubble: Rectangle {
        default property alias body: holder.data
        property bool own

        width: holder.childrenRect.width
        height: holder.childrenRect.height
        radius: 8
        color: own ? ThemeExtensions.primaryColor : ThemeExtensions.surfaceColor

        Item {
            id: holder

            anchors.fill: parent
        }
    }

    Row {
        x: 10
        y: 10
        spacing: 20

        Column {
            spacing: 12

            Bubble { ImageMessageWidget { objectName: "wideImage"; path: widePicture } }
            Bubble { VideoMessageWidget { url: "video/not-cached.mp4"; duration: 65; fileSize: 1536 } }
            Bubble { LocationMessageWidget { address: "  建国门外大街1号  " } }
            Bubble { ContactMessageWidget { user: ({ objectId: "u-2", nickname: "王芳" }) } }
            Bubble { NoteMessageWidget { content: ({ type: "note", preview: "本周完成了评审，下周开始联调。", mediaCount: 3 }) } }
            Bubble {
                ChatRecordMessageWidget {
                    content: ({ type: "chatRecord", title: "群聊的聊天记录", count: 10, messages: [
                        { nickname: "张三", content: { type: "text", text: "早上好" } },
                        { nickname: "", content: { type: "image" } },
                        { nickname: "李四", content: { type: "text", text: "十点开会" } },
                        { nickname: "张三", content: { type: "text", text: "收到" } },
                        { nickname: "李四", content: { type: "text", text: "第五条不显示" } } ] })
                }
            }
            SystemMessageWidget { text: "对方撤回了一条消息" }
        }

        Column {
            spacing: 12

            Bubble { own: true; ImageMessageWidget { objectName: "tallImage"; path: tallPicture } }
            Bubble { own: true; VideoMessageWidget { path: "/tmp/sending.mp4"; duration: 4500; fileSize: 3145728 } }
            Bubble { own: true; LocationMessageWidget { name: "国贸大厦"; address: "建国门外大街1号" } }
            Bubble { own: true; NoteMessageWidget { content: ({ type: "note", title: "周报", mediaCount: 0 }) } }
            SystemMessageWidget { text: "你撤回了一条消息"; onReEdit: () => {} }
        }
    }
}
)";

// Writes a picture of one flat colour and returns its path, so the call can stand directly as a
// property value. The flat colour survives any scaling, which lets the test look for exactly this
// colour in the grabbed window.
QString mediaPicture(const QString &path, QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(0x40, 0x9E, 0xFF));
    picture.save(path);
    return path;
}
} // namespace

// The image, video and card views as they look, own and others', saved as
// pictures, and as assistive technology reads them.
class TestMediaCardViews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void viewsLookAndAreNamed();

private:
    // Members are destroyed from the last to the first, so the scene and the file manager go
    // before the temporary directories they were given.
    QTemporaryDir m_settingsDir;
    QTemporaryDir m_dir;
    // Owned here; FileCacheWatcher gets the bare pointer, which has to be taken back before this
    // object dies.
    std::unique_ptr<FileManager> m_files;
    QmlScene m_scene;
};

void TestMediaCardViews::initTestCase()
{
    // Settings and file manager are in place before the scene is loaded, so the views never start
    // out on the user's own settings or documents.
    useTestSettings(m_settingsDir.path(), u"tst_media_card_views"_s);
    m_files = std::make_unique<FileManager>(FileManagerOptions{.documentsDir = m_dir.path()});
    FileCacheWatcher::setFileManagerForTesting(m_files.get());
    ImageMessageSizes::instance().clearForTesting();
}

void TestMediaCardViews::cleanupTestCase()
{
    // The scene goes first, while its views can still reach the file manager. The watcher's
    // pointer is cleared next, because m_files is destroyed only with the test object.
    m_scene.reset();
    FileCacheWatcher::setFileManagerForTesting(nullptr);
}

void TestMediaCardViews::viewsLookAndAreNamed()
{
    QVERIFY2(m_scene.load(QString::fromUtf8(kMediaScene)), qPrintable(m_scene.errorString()));
    // The scene was loaded with both paths empty. Setting the window's properties makes the path
    // bindings run again, and the picture views load from there.
    m_scene.window()->setProperty("widePicture", mediaPicture(m_dir.filePath(u"wide.png"_s), {4000, 1000}));
    m_scene.window()->setProperty("tallPicture", mediaPicture(m_dir.filePath(u"tall.png"_s), {1000, 4000}));

    // Once decoded, the pictures' boxes take their fitted sizes.
    QQuickItem *wide = itemNamed(m_scene.window()->contentItem(), u"wideImage"_s);
    QQuickItem *tall = itemNamed(m_scene.window()->contentItem(), u"tallImage"_s);
    // 4000×1000 scaled by 600/4000 gives 600×150; 1000×4000 would be 75 wide at 300 high and is
    // widened to the minimum of 80. Polled, because the sizes are known only after a decode.
    QTRY_COMPARE(QSizeF(wide->width(), wide->height()), QSizeF(600, 150));
    QTRY_COMPARE(QSizeF(tall->width(), tall->height()), QSizeF(80, 300));

    // Switched on by hand, as no screen reader has to be running during the test.
    QAccessible::setActive(true);
    // Builds an entry as the role's number, a colon and the name, the form in which the accessible
    // entries are compared.
    const auto button = [](const QString &name) { return u"%1:%2"_s.arg(int(QAccessible::Button)).arg(name); };
    QStringList entries;
    // The names show the fallbacks: a video with only a URL offers a download and one with a local
    // path offers playback, a location without a name uses its trimmed address, and a note without
    // a title says so. Further entries in the window do no harm, since only presence is checked.
    const QStringList expected{
        button(u"下载视频"_s),       button(u"播放视频"_s),       button(u"位置：建国门外大街1号"_s),
        button(u"位置：国贸大厦"_s), button(u"名片：王芳"_s),     button(u"笔记：无标题"_s),
        button(u"笔记：周报"_s),     button(u"群聊的聊天记录"_s), button(u"重新编辑"_s)};
    // The macro runs the lambda again at each poll, which refreshes entries. The list is declared
    // outside so that the failure message and the count below can use the last reading.
    QTRY_VERIFY2(
        [&] {
            entries = accessibleEntries(m_scene.window());
            return std::all_of(expected.cbegin(), expected.cend(),
                               [&](const QString &e) { return entries.contains(e); });
        }(),
        qPrintable(entries.join(u", "_s)));
    // The chip stands only beside the notice that can be edited again.
    QCOMPARE(entries.count(button(u"重新编辑"_s)), 1);

    // Both badges' icons and the tall picture are drawn (icons on canvases, a frame or two later).
    for (const QString &icon : {u"videoPlayIcon"_s, u"videoDownloadIcon"_s}) {
        QQuickItem *drawn = itemNamed(m_scene.window()->contentItem(), icon);
        QVERIFY2(drawn, qPrintable(icon));
        // toAlignedRect rounds outwards, so an icon at a fractional position is covered whole.
        const QRect area = drawn->mapRectToScene(QRectF(0, 0, drawn->width(), drawn->height())).toAlignedRect();
        QTRY_VERIFY2(shows(m_scene.window()->grabWindow(), area, Qt::white), qPrintable(icon));
    }
    const QRect tallArea = tall->mapRectToScene(QRectF(0, 0, tall->width(), tall->height())).toAlignedRect();
    // 20 px come off each side, which leaves 40×260 of the 80×300 box: a colour found there
    // belongs to the inside of the picture and not to its edge.
    QTRY_VERIFY(shows(m_scene.window()->grabWindow(), tallArea.adjusted(20, 20, -20, -20), QColor(0x40, 0x9E, 0xFF)));

    // A video without a thumbnail: the gradient runs from the top left corner (the theme's colour)
    // to the bottom right one (green), so neither a column nor a row keeps one colour (the
    // bottom 30 px hold the label).
    QQuickItem *placeholder = itemNamed(m_scene.window()->contentItem(), u"videoPlaceholder"_s);
    QVERIFY(placeholder);
    // With 6 as the near inset, width − 7 is its mirror: six pixels lie outside either point.
    const qreal right = placeholder->width() - 7, low = placeholder->height() - 30;
    // The point is mapped from the placeholder to the scene and then used as a pixel index, so one
    // scene unit has to be one pixel of the grabbed image.
    const auto at = [placeholder](const QImage &image, qreal x, qreal y) {
        return image.pixelColor(placeholder->mapToScene(QPointF(x, y)).toPoint());
    };
    // Painted on a canvas, a frame or two after the page.
    QTRY_VERIFY(at(m_scene.window()->grabWindow(), 6, 6).blue() - at(m_scene.window()->grabWindow(), right, low).blue()
                > 80);
    // One grab serves the three comparisons below, so they all look at the same frame.
    const QImage drawn = m_scene.window()->grabWindow();
    // Adds up the differences of the three channels. Differences of 10, 10 and 4 make 24 and still
    // count as the same colour; 25 is apart.
    const auto apart = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 24;
    };
    QVERIFY(apart(at(drawn, 6, 6), at(drawn, 6, low)));
    QVERIFY(apart(at(drawn, 6, 6), at(drawn, right, 6)));
    QVERIFY(apart(at(drawn, right, 6), at(drawn, right, low)));

    // This lies in the system's temporary directory, not in m_dir, so the picture is still there
    // to look at after the run. The next run writes over it.
    const QString shots = QDir::temp().filePath(u"brevant-media-messages"_s);
    QDir().mkpath(shots);
    QVERIFY(m_scene.window()->grabWindow().save(QDir(shots).filePath(u"views.png"_s)));
}

BREVANT_TEST_MAIN(TestMediaCardViews)
#include "tst_media_card_views.moc"
