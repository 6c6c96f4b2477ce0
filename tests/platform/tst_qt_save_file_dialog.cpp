#include "platform/qt_save_file_dialog.h"
#include "test_registry.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The save dialog the layer shows, while it is shown.
QFileDialog *shownSaveDialog()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (auto *dialog = qobject_cast<QFileDialog *>(window); dialog && dialog->isVisible()) return dialog;
    }
    return nullptr;
}
} // namespace

// The save-as layer over QFileDialog (Qt's own widget dialog on the
// offscreen platform): how it sets the dialog up and proposes the name, and
// what accepting or cancelling it gives.
class TestQtSaveFileDialog : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
};

void TestQtSaveFileDialog::answers_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<bool>("accept");

    QTest::newRow("the chosen path") << u"会议记录.m4a"_s << u"会议记录.m4a"_s << true;
    QTest::newRow("cancelled") << u"a.png"_s << u"a.png"_s << false;
    QTest::newRow("a name with folders proposes its last part only")
        << u"../../.config/autostart/a.desktop"_s << u"a.desktop"_s << true;
}

void TestQtSaveFileDialog::answers()
{
    QFETCH(QString, fileName);
    QFETCH(QString, proposed);
    QFETCH(bool, accept);

    QtSaveFileDialog layer;
    std::optional<std::optional<QString>> answer;
    // Named: the coroutine reads its captures through the lambda, which must outlive it.
    auto body = [&]() -> QCoro::Task<> { answer = co_await layer.pickSavePath(fileName); };
    auto pick = body();

    QTRY_VERIFY(shownSaveDialog());
    QFileDialog *dialog = shownSaveDialog();
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog->fileMode(), QFileDialog::AnyFile);
    QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
    // Replacing an existing file is asked first.
    QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (QFileInfo(downloads).isDir())
        QCOMPARE(QFileInfo(dialog->directory().absolutePath()).canonicalFilePath(),
                 QFileInfo(downloads).canonicalFilePath());
    const QStringList selected = dialog->selectedFiles();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(QFileInfo(selected.constFirst()).fileName(), proposed);
    QCOMPARE(QFileInfo(selected.constFirst()).absolutePath(), dialog->directory().absolutePath());
    QVERIFY(!answer);

    // As the dialog's buttons do; QFileDialog hides its own accept().
    QDialog *buttons = dialog;
    if (accept)
        buttons->accept();
    else
        buttons->reject();

    QTRY_VERIFY(answer.has_value());
    QCOMPARE(answer->value_or(QString()), accept ? selected.constFirst() : QString());
    QCOMPARE(answer->has_value(), accept);
    QTRY_VERIFY(!shownSaveDialog());
}

BREVANT_TEST_MAIN(TestQtSaveFileDialog)
#include "tst_qt_save_file_dialog.moc"
