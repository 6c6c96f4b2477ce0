#include "platform/qt_open_file_dialog.h"
#include "test_registry.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The dialog the layer shows, while it is shown.
QFileDialog *shownFileDialog()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (auto *dialog = qobject_cast<QFileDialog *>(window); dialog && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

bool touchDialogFixture(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// The layer's dialog: application-modal, for opening, with the title and mode asked for.
void verifyOpenDialog(QFileDialog *dialog, const QString &title, QFileDialog::FileMode mode)
{
    QCOMPARE(dialog->windowTitle(), title);
    QCOMPARE(dialog->fileMode(), mode);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
}

// As the dialog's buttons do; QDialog's accept() is public, QFileDialog's override is not.
void closeDialog(QFileDialog *dialog, bool accept)
{
    QDialog *buttons = dialog;
    if (accept)
        buttons->accept();
    else
        buttons->reject();
}

// On every way out of a test: cancels a dialog that a failed check left open
// and waits for the pick's answer, which is written to the test's locals and
// must not come after they are gone.
template <typename Answer>
auto settleOnExit(const std::optional<Answer> &answer)
{
    return qScopeGuard([&answer] {
        if (QFileDialog *left = shownFileDialog()) closeDialog(left, false);
        if (!QTest::qWaitFor([&answer] { return answer.has_value(); })) qFatal("the pick never answered");
    });
}
} // namespace

// The open-file layer over QFileDialog (Qt's own widget dialog on the
// offscreen platform): how it sets the dialog up for one file, several files
// and a folder, and what accepting or cancelling it gives.
class TestQtOpenFileDialog : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void answersSeveralFiles_data();
    void answersSeveralFiles();
    void answersAFolder_data();
    void answersAFolder();
};

void TestQtOpenFileDialog::answers_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QStringList>("filters");

    QTest::newRow("a chosen file") << true << QStringList{u"图片 (*.png *.jpg)"_s};
    QTest::newRow("cancelled") << false << QStringList{u"图片 (*.png *.jpg)"_s};
    QTest::newRow("no filters: every file") << true << QStringList();
}

void TestQtOpenFileDialog::answers()
{
    QFETCH(bool, accept);
    QFETCH(QStringList, filters);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"code.png"_s);
    QVERIFY(touchDialogFixture(path));

    QtOpenFileDialog layer;
    std::optional<std::optional<QString>> answer;
    // Named: the coroutine reads its captures through the lambda, which must outlive it.
    auto body = [&]() -> QCoro::Task<> { answer = co_await layer.pickFile(u"选择图片"_s, filters); };
    auto pick = body();
    const auto settle = settleOnExit(answer);

    QTRY_VERIFY(shownFileDialog());
    QFileDialog *dialog = shownFileDialog();
    verifyOpenDialog(dialog, u"选择图片"_s, QFileDialog::ExistingFile);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(dialog->nameFilters(), filters.isEmpty() ? QStringList{u"All Files (*)"_s} : filters);
    QVERIFY(!answer);

    dialog->setDirectory(dir.path());
    dialog->selectFile(path);
    closeDialog(dialog, accept);

    QTRY_VERIFY(answer.has_value());
    QCOMPARE(answer->value_or(QString()), accept ? path : QString());
    QCOMPARE(answer->has_value(), accept);
    QTRY_VERIFY(!shownFileDialog());
}

void TestQtOpenFileDialog::answersSeveralFiles_data()
{
    QTest::addColumn<bool>("accept");

    QTest::newRow("two chosen files, in the dialog's order") << true;
    QTest::newRow("cancelled: none") << false;
}

void TestQtOpenFileDialog::answersSeveralFiles()
{
    QFETCH(bool, accept);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList paths{dir.filePath(u"b.mp4"_s), dir.filePath(u"a.mp4"_s)};
    for (const QString &path : paths)
        QVERIFY(touchDialogFixture(path));
    const QStringList filters{u"视频 (*.mp4 *.mov)"_s};

    QtOpenFileDialog layer;
    std::optional<QStringList> answer;
    auto body = [&]() -> QCoro::Task<> { answer = co_await layer.pickFiles(u"选择视频"_s, filters); };
    auto pick = body();
    const auto settle = settleOnExit(answer);

    QTRY_VERIFY(shownFileDialog());
    QFileDialog *dialog = shownFileDialog();
    verifyOpenDialog(dialog, u"选择视频"_s, QFileDialog::ExistingFiles);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(dialog->nameFilters(), filters);

    dialog->setDirectory(dir.path());
    // Several names are typed quoted, as the dialog writes a multiple selection.
    auto *names = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
    QVERIFY(names);
    names->setText(uR"("b.mp4" "a.mp4")"_s);
    closeDialog(dialog, accept);

    QTRY_VERIFY(answer.has_value());
    QCOMPARE(*answer, accept ? paths : QStringList());
    QTRY_VERIFY(!shownFileDialog());
}

void TestQtOpenFileDialog::answersAFolder_data()
{
    QTest::addColumn<bool>("accept");

    QTest::newRow("a chosen folder") << true;
    QTest::newRow("cancelled: none") << false;
}

void TestQtOpenFileDialog::answersAFolder()
{
    QFETCH(bool, accept);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(u"albums"_s));
    const QString folder = dir.filePath(u"albums"_s);

    QtOpenFileDialog layer;
    std::optional<std::optional<QString>> answer;
    auto body = [&]() -> QCoro::Task<> { answer = co_await layer.pickFolder(u"选择文件夹"_s); };
    auto pick = body();
    const auto settle = settleOnExit(answer);

    QTRY_VERIFY(shownFileDialog());
    QFileDialog *dialog = shownFileDialog();
    verifyOpenDialog(dialog, u"选择文件夹"_s, QFileDialog::Directory);
    if (QTest::currentTestFailed()) return;
    QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));

    dialog->setDirectory(dir.path());
    dialog->selectFile(folder);
    closeDialog(dialog, accept);

    QTRY_VERIFY(answer.has_value());
    QCOMPARE(*answer, accept ? std::optional<QString>(folder) : std::nullopt);
    QTRY_VERIFY(!shownFileDialog());
}

BREVANT_TEST_MAIN(TestQtOpenFileDialog)
#include "tst_qt_open_file_dialog.moc"
