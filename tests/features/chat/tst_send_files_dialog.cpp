/*
 * Opens the send-files dialog over the home page of a signed-in session and checks its sentence,
 * its tiles, its layout and its answer. ask() starts the dialog and returns while it is still
 * open, leaving the dialog item in m_dialog; when the dialog ends, its answer is stored in
 * m_answer. The paths come from file(), which writes into a temporary directory made anew for each
 * test, or name a file that was never written and so is missing. Previews appear after the dialog
 * does, so the tests poll for them.
 */
#include "core/models/cache_file_extension_info.h"
#include "core/utils/temp_directory.h"
#include "features/chat/widgets/message_types/file_message_texts.h"
#include "features/chat/widgets/send_files_dialog.h"
#include "home_session_fixture.h"
#include "log_capture.h"
#include "media_pictures.h"
#include "navigator_scene.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "test_registry.h"
#include "video_files.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The send-files dialog as the chat asks through it: the sentence, a tile per
// file with its preview, name and size, a long list scrolling under the
// sentence, and all or nothing as the answer.
class TestSendFilesDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void theSentence_data();
    void theSentence();
    void tiles_data();
    void tiles();
    void aVideoGetsAFrameAndTheFileGoes();
    void aBrokenVideoKeepsItsIconAndLogs();
    void twentyFilesScrollUnderTheSentence();
    void allOrNothing_data();
    void allOrNothing();

private:
    // Opens the dialog over the home page; its answer lands in `m_answer`.
    QQuickItem *ask(const QStringList &paths, std::optional<QString> name = std::nullopt);
    // Tiles are numbered from 0 in the order of the paths given to ask().
    QQuickItem *tile(int index) const { return itemNamed(m_dialog, u"sendFileTile_%1"_s.arg(index)); }
    QString file(const QString &name, const QByteArray &bytes) const;
    void clickAt(QPointF scenePoint);
    // Makes the directory when needed. It lies outside m_dir, so the pictures are still there
    // after the run.
    static QString sendFilesShotPath(const QString &name)
    {
        const QString shots = QDir::temp().filePath(u"brevant-send-files-screens"_s);
        QDir().mkpath(shots);
        return QDir(shots).filePath(name);
    }

    std::unique_ptr<HomeSessionFixture> m_f;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Belongs to the scene; it is not to be used after the dialog has closed or the fixture is
    // gone.
    QQuickItem *m_dialog = nullptr;
    // The outer optional is empty until the dialog has answered. After that, an empty inner one
    // means that nothing is to be sent, and a list holds the paths to send.
    std::optional<std::optional<QStringList>> m_answer;
};

void TestSendFilesDialog::init()
{
    m_f = std::make_unique<HomeSessionFixture>();
    QVERIFY(m_f->start());
    m_f->signIn();
    // A known size for the layout checks: content of at most 420 x 320 fits with its buttons, and
    // a point near the corner lies outside the dialog.
    m_f->scene.window()->resize(900, 640);
    // No spaces: gst-launch splits its arguments at them.
    m_dir = std::make_unique<QTemporaryDir>(QDir::temp().filePath(u"send-files-XXXXXX"_s));
    // All tests run on the same object, so an answer left by the last one would end the wait for
    // the next at once.
    m_answer.reset();
    m_dialog = nullptr;
}

void TestSendFilesDialog::cleanup()
{
    // The session goes first, so that the dialog is closed before the files it shows are deleted.
    m_f.reset();
    m_dir.reset();
}

QString TestSendFilesDialog::file(const QString &name, const QByteArray &bytes) const
{
    const QString path = m_dir->filePath(name);
    QFile out(path);
    // The path is returned even if the file could not be opened; the dialog then sees a missing
    // file.
    if (out.open(QIODevice::WriteOnly)) out.write(bytes);
    return path;
}

QQuickItem *TestSendFilesDialog::ask(const QStringList &paths, std::optional<QString> name)
{
    // Runs the lambda when the dialog's task ends, without blocking here. With this test object as
    // the context, it is not called once the object is gone.
    QCoro::connect(showSendFilesDialog(m_f->homePage(), paths, std::move(name)), this,
                   [this](const std::optional<QStringList> &result) { m_answer = result; });
    // The lookup is repeated inside the condition, so m_dialog is set as soon as the dialog
    // appears. It is null after a timeout.
    return QTest::qWaitFor([this] { return (m_dialog = sceneDialog(m_f->scene.window())) != nullptr; }) ? m_dialog
                                                                                                        : nullptr;
}

void TestSendFilesDialog::clickAt(QPointF scenePoint)
{
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {}, scenePoint.toPoint());
}

void TestSendFilesDialog::theSentence_data()
{
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<QString>("sentence");

    // Both rows say 3 because theSentence() hands over three files. A name is put in quotes, the
    // words for the current chat are not.
    QTest::newRow("a named conversation, in ASCII quotes") << std::optional(u"项目组"_s)
                                                           << u"将 3 个文件发送到 \"项目组\"？"_s;
    QTest::newRow("no name: the current chat") << std::optional<QString>() << u"将 3 个文件发送到 当前聊天？"_s;
}

void TestSendFilesDialog::theSentence()
{
    QFETCH(std::optional<QString>, name);
    QFETCH(QString, sentence);
    QVERIFY(ask({file(u"a.txt"_s, "a"), file(u"b.txt"_s, "b"), file(u"c.txt"_s, "c")}, name));
    QCOMPARE(itemNamed(m_dialog, u"dialogTitle"_s)->property("text").toString(), u"发送文件"_s);
    QCOMPARE(itemNamed(m_dialog, u"dialogContent"_s)->property("text").toString(), sentence);
}

void TestSendFilesDialog::tiles_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("size");
    // "image" or "icon".
    QTest::addColumn<QString>("preview");

    // Data functions run before init() has made the directory, so the picture is encoded here just
    // for its byte count. tiles() must write the same size and colour, or the expected size is
    // wrong.
    const QByteArray png = MediaPictures::png(QSize(64, 40), Qt::red);
    QTest::newRow("backslashes, upper-case .PNG: the picture")
        << u"\\a.PNG"_s << u"a.PNG"_s << u"%1 B"_s.arg(png.size()) << u"image"_s;
    QTest::newRow("a missing file: no size, its extension's icon") << u"gone.pdf"_s << u"gone.pdf"_s << QString()
                                                                    << u"icon"_s;
    // An empty file still shows a size, unlike a missing one, whose size text is empty.
    QTest::newRow("an empty file: 0 KB") << u"empty.txt"_s << u"empty.txt"_s << u"0 KB"_s << u"icon"_s;
    // The content "not a jpg" is 9 bytes long, hence "9 B".
    QTest::newRow("a picture that does not decode: its icon")
        << u"broken.jpg"_s << u"broken.jpg"_s << u"9 B"_s << u"icon"_s;
    QTest::newRow("no extension") << u"README"_s << u"README"_s << u"2 B"_s << u"icon"_s;
}

void TestSendFilesDialog::tiles()
{
    QFETCH(QString, given);
    QFETCH(QString, name);
    QFETCH(QString, size);
    QFETCH(QString, preview);
    // gone.pdf has no line here, which is what makes it the missing file.
    if (name == u"a.PNG"_s) file(name, MediaPictures::png(QSize(64, 40), Qt::red));
    if (name == u"empty.txt"_s) file(name, {});
    if (name == u"broken.jpg"_s) file(name, "not a jpg");
    if (name == u"README"_s) file(name, "hi");
    // The backslash row names the folder the Windows way as well.
    const QString path = given.startsWith(u'\\') ? QString(m_dir->path()).replace(u'/', u'\\') + given
                                                 : m_dir->filePath(given);
    QVERIFY(ask({path}));
    QQuickItem *shown = tile(0);
    QVERIFY(shown);
    QCOMPARE(itemNamed(shown, u"sendFileName"_s)->property("text").toString(), name);
    QCOMPARE(itemNamed(shown, u"sendFileSize"_s)->property("text").toString(), size);
    // Without a size the label is hidden, not just empty.
    QCOMPARE(itemNamed(shown, u"sendFileSize"_s)->isVisible(), !size.isEmpty());
    QTRY_COMPARE(shown->property("preview").toString(), preview);
    if (preview == u"icon"_s) {
        // The extension keeps its dot: gone.pdf gives ".pdf" and README gives an empty one.
        const qsizetype dot = name.lastIndexOf(u'.');
        const QString extension = dot < 0 ? QString() : name.mid(dot);
        QCOMPARE(itemNamed(shown, u"sendFileIcon"_s)->property("icon").toString(),
                 FileMessageTexts::iconPath(CacheFileExtensionInfo::forExtension(extension).icon));
        // Two empty paths would also pass the comparison above, so the icon must be shown to have
        // one.
        QVERIFY(!itemNamed(shown, u"sendFileIcon"_s)->property("icon").toString().isEmpty());
    }
    const QStringList entries = accessibleEntries(m_f->scene.window());
    // A screen reader hears name and size in one entry, joined by a full-width comma: "README，2
    // B". Without a size it is the name alone.
    const QString named = size.isEmpty() ? name : name + u"，"_s + size;
    QVERIFY2(entries.contains(QString::number(int(QAccessible::ListItem)) + u':' + named),
             qPrintable(entries.join(u", "_s)));
}

void TestSendFilesDialog::aVideoGetsAFrameAndTheFileGoes()
{
    // A WebM stream under a name the kind lookup takes for a video (it knows
    // no ".webm"); WebM is Matroska, so ".mkv" is its honest name too.
    const QString video = m_dir->filePath(u"clip.mkv"_s);
    QVERIFY(VideoFiles::writeWebm(video, QSize(640, 360)));
    const QDir temp(TempDirectory::path());
    // The directory is shared and may already hold such files, so the state before the dialog is
    // kept for comparison instead of expecting none.
    const QStringList before = temp.entryList({u"send_preview_*"_s}, QDir::Files);
    // Made before the dialog, so that messages from its first moment on are caught.
    LogCapture log;
    QVERIFY(ask({video, file(u"notes.txt"_s, "notes"), file(u"p.png"_s, MediaPictures::png(QSize(80, 80)))}));
    // The tile starts with the icon and changes once the frame is ready.
    QCOMPARE(tile(0)->property("preview").toString(), u"icon"_s);
    // Waits up to 15 seconds, beyond the 5 that QTRY_COMPARE allows by default.
    QTRY_COMPARE_WITH_TIMEOUT(tile(0)->property("preview").toString(), u"video"_s, 15000);
    // The frame was read back; its file is gone.
    QCOMPARE(temp.entryList({u"send_preview_*"_s}, QDir::Files), before);
    QVERIFY2(!log.contains(u"生成视频缩略图失败"_s), qPrintable(log.joined()));
    QTRY_COMPARE(tile(2)->property("preview").toString(), u"image"_s);
    // The picture is taken when the dialog has become fully opaque and a frame has been drawn
    // since.
    QTRY_COMPARE(m_dialog->parentItem()->opacity(), 1.0);
    QVERIFY(QmlScene::waitForFrame(m_f->scene.window()));
    QVERIFY(m_f->scene.window()->grabWindow().save(sendFilesShotPath(u"mixed-files.png"_s)));
}

void TestSendFilesDialog::aBrokenVideoKeepsItsIconAndLogs()
{
    LogCapture log;
    // The name makes it a video, but 4096 times "x" holds no frame to decode.
    QVERIFY(ask({file(u"broken.mp4"_s, QByteArray(4096, 'x'))}));
    // The message shows that the attempt is over. Without this wait the icon check below would
    // prove nothing, as the icon also stands while a frame is being made.
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(u"生成视频缩略图失败: "_s), 15000);
    QVERIFY(log.contains(u"SendFilesDialog"_s));
    QCOMPARE(tile(0)->property("preview").toString(), u"icon"_s);
}

void TestSendFilesDialog::twentyFilesScrollUnderTheSentence()
{
    QStringList paths;
    for (int i = 0; i < 20; ++i)
        paths.append(file(u"file-%1.txt"_s.arg(i), "x"));
    QVERIFY(ask(paths));
    QQuickItem *content = itemNamed(m_dialog, u"sendFilesContent"_s);
    QQuickItem *list = itemNamed(m_dialog, u"sendFilesList"_s);
    // Content taller than the list itself is what makes it scroll.
    QTRY_VERIFY(list->property("contentHeight").toReal() > list->height());
    QVERIFY(content->height() <= 320);
    QVERIFY(content->width() <= 420);
    // The list lies under the sentence, the buttons stay in the window.
    QVERIFY(list->mapToScene({0, 0}).y() >= itemNamed(m_dialog, u"dialogContent"_s)->mapToScene({0, 0}).y() + 12);
    // Each button has to lie wholly inside this rectangle; one that is partly cut off fails.
    const QRectF window(QPointF(0, 0), m_f->scene.window()->size());
    for (const QString &name : {u"cancelButton"_s, u"confirmButton"_s}) {
        QQuickItem *button = m_dialog->findChild<QQuickItem *>(name);
        QVERIFY(button && button->isVisible());
        QVERIFY(window.contains(button->mapRectToScene(QRectF(0, 0, button->width(), button->height()))));
    }
    QTRY_COMPARE(m_dialog->parentItem()->opacity(), 1.0);
    QVERIFY(QmlScene::waitForFrame(m_f->scene.window()));
    QVERIFY(m_f->scene.window()->grabWindow().save(sendFilesShotPath(u"twenty-files.png"_s)));
}

void TestSendFilesDialog::allOrNothing_data()
{
    // Either the name of a button to click, "outside", "escape", or "press " followed by the name
    // of a button.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("sent");

    QTest::newRow("发送: every file") << u"confirmButton"_s << true;
    QTest::newRow("取消: none") << u"cancelButton"_s << false;
    QTest::newRow("a click outside: none") << u"outside"_s << false;
    QTest::newRow("Escape: none") << u"escape"_s << false;
    // Assistive technology presses the button as a click does.
    QTest::newRow("发送 pressed by assistive technology") << u"press confirmButton"_s << true;
}

void TestSendFilesDialog::allOrNothing()
{
    QFETCH(QString, how);
    QFETCH(bool, sent);
    // One file exists and one does not. Sending must give back both paths in their order, so a
    // missing file is not dropped from the answer.
    const QStringList paths{file(u"a.txt"_s, "a"), m_dir->filePath(u"gone.txt"_s)};
    QVERIFY(ask(paths));
    if (how == u"outside"_s) {
        clickAt(QPointF(5, 5));
    } else if (how == u"escape"_s) {
        QTest::keyClick(m_f->scene.window(), Qt::Key_Escape);
    } else if (how.startsWith(u"press "_s)) {
        // Cuts off the six characters of "press ", which leaves "confirmButton".
        QQuickItem *button = m_dialog->findChild<QQuickItem *>(how.mid(6));
        QAccessible::queryAccessibleInterface(button)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
    } else {
        QQuickItem *button = m_dialog->findChild<QQuickItem *>(how);
        clickAt(button->mapToScene(QPointF(button->width() / 2, button->height() / 2)));
    }
    // Tests the outer optional, so a refusal, which has an empty inner one, also ends the wait.
    QTRY_VERIFY(m_answer);
    QCOMPARE(*m_answer, sent ? std::optional(paths) : std::nullopt);
}

BREVANT_TEST_MAIN(TestSendFilesDialog)

#include "tst_send_files_dialog.moc"
