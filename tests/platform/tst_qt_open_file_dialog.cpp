#include "platform/qt_open_file_dialog.h"
#include "test_registry.h"

#include <QApplication>
#include <QCoroTask>
#include <QFile>
#include <QFileDialog>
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
} // namespace

// The open-file layer over QFileDialog (Qt's own widget dialog on the
// offscreen platform): how it sets the dialog up, and what accepting or
// cancelling it gives.
class TestQtOpenFileDialog : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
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
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QtOpenFileDialog layer;
    std::optional<std::optional<QString>> answer;
    // Named: the coroutine reads its captures through the lambda, which must outlive it.
    auto body = [&]() -> QCoro::Task<> { answer = co_await layer.pickFile(u"选择图片"_s, filters); };
    auto pick = body();

    QTRY_VERIFY(shownFileDialog());
    QFileDialog *dialog = shownFileDialog();
    QCOMPARE(dialog->windowTitle(), u"选择图片"_s);
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
    QCOMPARE(dialog->nameFilters(), filters.isEmpty() ? QStringList{u"All Files (*)"_s} : filters);
    QVERIFY(!answer);

    dialog->setDirectory(dir.path());
    dialog->selectFile(path);
    // As the dialog's buttons do; QFileDialog hides its own accept().
    QDialog *buttons = dialog;
    if (accept)
        buttons->accept();
    else
        buttons->reject();

    QTRY_VERIFY(answer.has_value());
    QCOMPARE(answer->value_or(QString()), accept ? path : QString());
    QCOMPARE(answer->has_value(), accept);
    QTRY_VERIFY(!shownFileDialog());
}

BREVANT_TEST_MAIN(TestQtOpenFileDialog)
#include "tst_qt_open_file_dialog.moc"
