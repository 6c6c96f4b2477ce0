#include "core/services/audio_service.h"
#include "core/services/file_manager.h"
#include "features/chat/widgets/message_types/audio_message_controller.h"
#include "features/chat/widgets/message_types/file_cache_watcher.h"
#include "pixel_checks.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "sound_files.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
constexpr int kViewsTimeoutMs = 10'000;

// File, voice and music bubbles of the peer (left) and of the user (right),
// on bubbles coloured as the message rows colour them.
constexpr auto kViewsScene = R"(
import QtQuick
import QtQuick.Window
import Brevant

Window {
    width: 640
    height: 560
    visible: true
    color: ThemeExtensions.backgroundColor

    property string peerVoicePath
    property string ownVoicePath
    property alias ownVoice: ownVoiceView

    component Bubble: Rectangle {
        default property alias body: holder.data
        property bool own

        x: own ? 620 - width : 20
        width: holder.childrenRect.width
        height: holder.childrenRect.height
        radius: 8
        color: own ? ThemeExtensions.primaryColor : ThemeExtensions.surfaceColor

        Item {
            id: holder

            anchors.fill: parent
        }
    }

    Column {
        y: 20
        width: parent.width
        spacing: 14

        Bubble {
            FileMessageWidget {
                path: "file/demo/quarterly-report.pdf"; fileName: "季度报告.pdf"; fileSize: 1536000
            }
        }
        Bubble {
            own: true
            FileMessageWidget {
                isOwn: true; path: "file/demo/project-plan.pdf"; fileName: "项目计划.pdf"; fileSize: 2048
                fromCloudDrive: true
            }
        }
        Bubble {
            AudioMessageWidget { objectName: "peerVoice"; path: peerVoicePath; duration: 5 }
        }
        Bubble {
            own: true
            AudioMessageWidget { id: ownVoiceView; objectName: "ownVoice"; isOwn: true; path: ownVoicePath; duration: 5 }
        }
        Bubble {
            MusicMessageWidget { fileName: "午后小曲.wav"; duration: 75; fileSize: 1258291 }
        }
        Bubble {
            own: true
            MusicMessageWidget { isOwn: true; fileName: "没有大小的歌.mp3"; duration: 5 }
        }
    }
}
)";
} // namespace

// The file, voice and music views as they look, own and others', idle and
// playing, saved as pictures, and as assistive technology reads them.
class TestFileMessageViews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void viewsLookAndAreNamed();

private:
    void saveShot(const QString &name);

    QTemporaryDir m_settingsDir;
    QTemporaryDir m_dir;
    std::unique_ptr<AudioService> m_service;
    std::unique_ptr<FileManager> m_files;
    QmlScene m_scene;
};

void TestFileMessageViews::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_file_message_views"_s);
    m_service = std::make_unique<AudioService>(SoundFiles::silentPlayer());
    AudioMessageController::setAudioServiceForTesting(m_service.get());
    m_files = std::make_unique<FileManager>(FileManagerOptions{.documentsDir = m_dir.path()});
    FileCacheWatcher::setFileManagerForTesting(m_files.get());
}

void TestFileMessageViews::cleanupTestCase()
{
    m_scene.reset();
    FileCacheWatcher::setFileManagerForTesting(nullptr);
    AudioMessageController::setAudioServiceForTesting(nullptr);
}

void TestFileMessageViews::saveShot(const QString &name)
{
    const QString shots = QDir::temp().filePath(u"brevant-file-messages"_s);
    QDir().mkpath(shots);
    QVERIFY(m_scene.window()->grabWindow().save(QDir(shots).filePath(name)));
}

void TestFileMessageViews::viewsLookAndAreNamed()
{
    const QString voice = m_dir.filePath(u"voice.wav"_s);
    const QString otherVoice = m_dir.filePath(u"other-voice.wav"_s);
    QVERIFY(SoundFiles::writeSineWav(voice, 5000));
    QVERIFY(QFile::copy(voice, otherVoice));
    QVERIFY2(m_scene.load(QString::fromUtf8(kViewsScene)), qPrintable(m_scene.errorString()));
    m_scene.window()->setProperty("peerVoicePath", otherVoice);
    m_scene.window()->setProperty("ownVoicePath", voice);
    // Every check has ended: no ring shows.
    QTRY_VERIFY(std::ranges::none_of(itemsNamed(m_scene.window()->contentItem(), u"fileCheckRing"_s),
                                     [](QQuickItem *ring) { return ring->isVisible(); }));
    // The icons are canvases, drawn a frame or two later: the PDF's red.
    QQuickItem *pdf = itemNamed(m_scene.window()->contentItem(), u"fileIcon"_s);
    QVERIFY(pdf);
    const QRect pdfArea = pdf->mapRectToScene(QRectF(0, 0, pdf->width(), pdf->height())).toAlignedRect();
    QTRY_VERIFY(shows(m_scene.window()->grabWindow(), pdfArea, QColor(0xF4, 0x43, 0x36)));
    saveShot(u"idle.png"_s);

    QAccessible::setActive(true);
    QStringList entries = accessibleEntries(m_scene.window());
    const auto button = [](const QString &name) { return u"%1:%2"_s.arg(int(QAccessible::Button)).arg(name); };
    for (const QString &expected : {button(u"季度报告.pdf，1.5 MB • 未下载"_s),
                                    button(u"项目计划.pdf，2.0 KB • 未下载"_s), button(u"播放语音 00:05"_s),
                                    button(u"午后小曲.wav，01:15 • 1.2 MB"_s), button(u"没有大小的歌.mp3，00:05 • "_s)})
        QVERIFY2(entries.contains(expected), qPrintable(expected + u" in "_s + entries.join(u", "_s)));

    // The user's own voice message, pressed as assistive technology presses it.
    QQuickItem *own = m_scene.window()->property("ownVoice").value<QQuickItem *>();
    QQuickItem *play = itemNamed(own, u"audioPlayButton"_s);
    QVERIFY(play);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(play);
    QVERIFY(face && face->actionInterface());
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY_WITH_TIMEOUT(m_service->isPlaying() && m_service->position() >= 1500, kViewsTimeoutMs);
    QTRY_COMPARE(face->text(QAccessible::Name), u"暂停语音 00:05"_s);
    // Only the view of the message that plays shows it.
    QQuickItem *peer = itemNamed(m_scene.window()->contentItem(), u"peerVoice"_s);
    QVERIFY(peer);
    QVERIFY(itemNamed(peer, u"audioPlayIcon"_s));
    QVERIFY(itemNamed(own, u"audioPauseIcon"_s));
    saveShot(u"voice-playing.png"_s);
    QAccessible::setActive(false);
}

BREVANT_TEST_MAIN(TestFileMessageViews)
#include "tst_file_message_views.moc"
