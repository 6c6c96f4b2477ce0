/*
 * Runs each picker of FilePickerService against a scripted dialog and checks both sides: the
 * question put to the dialog and the records made from its answer. runPicker() turns the different
 * return types into one PickerResult, so a single table can cover all pickers. initTestCase()
 * writes the sample files once and the tests only read them, while init() gives each row a new
 * dialog and service. A test sets the dialog's answers before it runs a picker and reads the
 * recorded picks afterwards.
 */
#include "core/services/file_picker_service.h"
#include "fake_open_file_dialog.h"
#include "log_capture.h"
#include "run_task.h"
#include "test_registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(FakeOpenFileDialog::Kind)

namespace {
// One value for each picker method of the service, so that a table row can name the method to
// call.
enum class Picker { file, image, photo, music, multiFiles, multiImages, multiVideos, folder };

// One entry with several patterns, not one entry per pattern. The rows for pickImage, takePhoto
// and pickMultiImages all expect it.
const QStringList kPickerImageFilters{u"图片 (*.jpg *.jpeg *.png *.gif *.webp *.bmp)"_s};

// What a picker gave, as one shape: a single picker's file as a list of at
// most one, a folder as its path.
struct PickerResult
{
    QList<MFile> files;
    // Empty when no folder was given, which differs from a folder with an empty path.
    std::optional<QString> folder;
};

QList<MFile> firstAsList(const std::optional<MFile> &file)
{
    return file ? QList<MFile>{*file} : QList<MFile>();
}

// Calls the chosen method and waits for its task. Only the folder picker fills the folder and only
// the others fill the files, so the unused half stays empty.
PickerResult runPicker(FilePickerService &service, Picker picker)
{
    switch (picker) {
    case Picker::file:
        return {firstAsList(runTask(service.pickFile())), {}};
    case Picker::image:
        return {firstAsList(runTask(service.pickImage())), {}};
    case Picker::photo:
        return {firstAsList(runTask(service.takePhoto())), {}};
    case Picker::music:
        return {firstAsList(runTask(service.pickMusic())), {}};
    case Picker::multiFiles:
        return {runTask(service.pickMultiFiles()), {}};
    case Picker::multiImages:
        return {runTask(service.pickMultiImages()), {}};
    case Picker::multiVideos:
        return {runTask(service.pickMultiVideos()), {}};
    case Picker::folder:
        return {{}, runTask(service.pickFolder())};
    }
    // Not reached for a listed picker, as each case returns; it gives the function a result on
    // every path.
    return {};
}

// True only if the whole size was written. For size 0 the write returns 0, which equals the size,
// so an empty file counts as a success.
bool writePickerFixture(const QString &path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'x')) == size;
}

// Every Qt message while it lives, beside the Logger's lines.
class QtMessageCapture
{
public:
    QtMessageCapture() { s_previous = qInstallMessageHandler(&QtMessageCapture::record); }
    ~QtMessageCapture()
    {
        qInstallMessageHandler(s_previous);
        // The list is static and outlasts the object, so clear it or the next row would start with
        // old lines.
        s_lines.clear();
    }
    QtMessageCapture(const QtMessageCapture &) = delete;
    QtMessageCapture &operator=(const QtMessageCapture &) = delete;

    static const QStringList &lines() { return s_lines; }

private:
    // Keeps the message without passing it on, so the previous handler sees nothing while a
    // capture lives.
    static void record(QtMsgType, const QMessageLogContext &, const QString &message) { s_lines.append(message); }

    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_lines;
};
} // namespace

// The macro specializes a template of Qt's own and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Picker)

// The eight pickers over a fake dialog: what each asks the dialog for, the
// MFile records made from what it answers (sizes read from disk), and that
// a cancelled dialog gives nothing, silently.
class TestFilePickerService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void pickersAskAndAnswer_data();
    void pickersAskAndAnswer();
    void cancelledPickersGiveNothingSilently_data();
    void cancelledPickersGiveNothingSilently();
    void unreadableFilesGiveNothing_data();
    void unreadableFilesGiveNothing();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    // Shared with the service, so a test can set the answers and read the picks of the very dialog
    // the service uses.
    std::shared_ptr<FakeOpenFileDialog> m_dialog;
    std::unique_ptr<FilePickerService> m_service;
};

void TestFilePickerService::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Three different sizes, so a record that got another file's size is noticed. The upper-case
    // extension of photo.JPG checks that a name is kept as it is spelt.
    QVERIFY(writePickerFixture(path(u"report.pdf"_s), 1536));
    QVERIFY(writePickerFixture(path(u"photo.JPG"_s), 7));
    QVERIFY(writePickerFixture(path(u"empty.txt"_s), 0));
}

// A new dialog has no answers set, which is how the cancelled tests get their cancelled dialog,
// and its list of picks starts empty.
void TestFilePickerService::init()
{
    m_dialog = std::make_shared<FakeOpenFileDialog>();
    m_service = std::make_unique<FilePickerService>(m_dialog);
}

void TestFilePickerService::pickersAskAndAnswer_data()
{
    using Kind = FakeOpenFileDialog::Kind;
    QTest::addColumn<Picker>("picker");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("filters");
    // How many of the chosen files the picker keeps.
    QTest::addColumn<int>("kept");

    // An empty list stands for a dialog without name filters.
    const QStringList any;
    const QStringList music{u"音乐 (*.mp3 *.m4a *.wav *.aac *.ogg *.flac)"_s};
    const QStringList videos{u"视频 (*.mp4 *.mov *.avi *.mkv *.wmv *.flv)"_s};
    QTest::newRow("pickFile: any file, the first") << Picker::file << Kind::files << u"选择文件"_s << any << 1;
    QTest::newRow("pickImage: pictures, the first")
        << Picker::image << Kind::files << u"选择图片"_s << kPickerImageFilters << 1;
    QTest::newRow("takePhoto: pictures from disk, the first")
        << Picker::photo << Kind::files << u"选择图片"_s << kPickerImageFilters << 1;
    QTest::newRow("pickMusic: six audio kinds, the first")
        << Picker::music << Kind::files << u"选择音乐"_s << music << 1;
    QTest::newRow("pickMultiFiles: any files, all") << Picker::multiFiles << Kind::files << u"选择文件"_s << any << 3;
    QTest::newRow("pickMultiImages: pictures, all")
        << Picker::multiImages << Kind::files << u"选择图片"_s << kPickerImageFilters << 3;
    QTest::newRow("pickMultiVideos: videos, all") << Picker::multiVideos << Kind::files << u"选择视频"_s << videos << 3;
    // The folder test returns before it looks at the files, so this 0 is not compared.
    QTest::newRow("pickFolder: a folder") << Picker::folder << Kind::folder << u"选择文件夹"_s << any << 0;
}

void TestFilePickerService::pickersAskAndAnswer()
{
    QFETCH(Picker, picker);
    QFETCH(FakeOpenFileDialog::Kind, kind);
    QFETCH(QString, title);
    QFETCH(QStringList, filters);
    QFETCH(int, kept);
    // Every picker gets all three files and a folder. A single picker must therefore drop the
    // second and third file itself.
    m_dialog->answers = {path(u"report.pdf"_s), path(u"photo.JPG"_s), path(u"empty.txt"_s)};
    m_dialog->answer = m_dir.path();

    const PickerResult result = runPicker(*m_service, picker);

    QCOMPARE(m_dialog->picks.size(), 1);
    QCOMPARE(m_dialog->picks.at(0).kind, kind);
    QCOMPARE(m_dialog->picks.at(0).title, title);
    QCOMPARE(m_dialog->picks.at(0).nameFilters, filters);
    // A folder picker makes no file records, so the checks below do not apply to it.
    if (picker == Picker::folder) {
        QCOMPARE(result.folder, m_dir.path());
        return;
    }
    const QList<MFile> expected{
        {.path = path(u"report.pdf"_s), .fileName = u"report.pdf"_s, .size = 1536, .bytes = {}},
        {.path = path(u"photo.JPG"_s), .fileName = u"photo.JPG"_s, .size = 7, .bytes = {}},
        {.path = path(u"empty.txt"_s), .fileName = u"empty.txt"_s, .size = 0, .bytes = {}},
    };
    // QCOMPARE leaves the test on a mismatch, so the loop below cannot index past the end of the
    // list.
    QCOMPARE(result.files.size(), kept);
    for (qsizetype i = 0; i < kept; ++i) {
        const MFile &file = result.files.at(i);
        QCOMPARE(file.path, expected.at(i).path);
        QCOMPARE(file.fileName, expected.at(i).fileName);
        QCOMPARE(file.size, expected.at(i).size);
        // The size is known but the content must stay unset.
        QVERIFY(!file.bytes);
    }
}

void TestFilePickerService::cancelledPickersGiveNothingSilently_data()
{
    QTest::addColumn<Picker>("picker");
    QTest::newRow("pickFile") << Picker::file;
    QTest::newRow("pickImage") << Picker::image;
    QTest::newRow("takePhoto") << Picker::photo;
    QTest::newRow("pickMusic") << Picker::music;
    QTest::newRow("pickMultiFiles") << Picker::multiFiles;
    QTest::newRow("pickMultiImages") << Picker::multiImages;
    QTest::newRow("pickMultiVideos") << Picker::multiVideos;
    QTest::newRow("pickFolder") << Picker::folder;
}

void TestFilePickerService::cancelledPickersGiveNothingSilently()
{
    QFETCH(Picker, picker);
    // Both captures have to exist before the picker runs. They watch different channels, the
    // Logger's lines and Qt's messages, and silence means that both stay empty.
    const LogCapture log;
    const QtMessageCapture messages;

    const PickerResult result = runPicker(*m_service, picker);

    // Proves that the dialog was asked, so the empty result comes from the cancelled dialog and
    // not from a picker that did nothing.
    QCOMPARE(m_dialog->picks.size(), 1);
    QVERIFY(result.files.isEmpty());
    QVERIFY(!result.folder);
    QCOMPARE(log.lines(), QStringList());
    QCOMPARE(QtMessageCapture::lines(), QStringList());
}

void TestFilePickerService::unreadableFilesGiveNothing_data()
{
    QTest::addColumn<Picker>("picker");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("expectedNames");

    // This file is never created; the path only names a place in the existing folder.
    const QString gone = m_dir.filePath(u"gone.png"_s);
    const QString photo = m_dir.filePath(u"photo.JPG"_s);
    // The order of the chosen files matters. With the missing file first, a single picker gives
    // nothing and does not move on to the photo. With the photo first, the missing file is never
    // noticed. A multiple picker gives nothing in that same order.
    QTest::newRow("a single picker's file gone") << Picker::image << QStringList{gone, photo} << QStringList();
    QTest::newRow("a single picker reads only the file it keeps")
        << Picker::image << QStringList{photo, gone} << QStringList{u"photo.JPG"_s};
    QTest::newRow("one of several files gone: none of them")
        << Picker::multiImages << QStringList{photo, gone} << QStringList();
}

void TestFilePickerService::unreadableFilesGiveNothing()
{
    QFETCH(Picker, picker);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, expectedNames);
    m_dialog->answers = chosen;

    const PickerResult result = runPicker(*m_service, picker);

    // The names are enough here, as they show which files were kept; the other fields are compared
    // in pickersAskAndAnswer().
    QStringList names;
    for (const MFile &file : result.files)
        names.append(file.fileName);
    QCOMPARE(names, expectedNames);
}

BREVANT_TEST_GUILESS_MAIN(TestFilePickerService)
#include "tst_file_picker_service.moc"
