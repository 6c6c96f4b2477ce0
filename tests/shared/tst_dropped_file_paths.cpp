#include "qml_scene.h"
#include "shared/utils/dropped_file_paths.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
// A page that hands what is dropped on it to DroppedFilePaths and counts the answers.
const auto kDropScene = uR"(
import QtQuick
import Brevant

Window {
    width: 240
    height: 240
    visible: true
    property int calls: 0
    property var paths: []
    property int callsDuringDrop: -1

    DropArea {
        anchors.fill: parent
        onDropped: drop => {
            DroppedFilePaths.read(drop.urls, found => { calls += 1; paths = found })
            callsDuringDrop = calls
            drop.accept()
        }
    }
}
)"_s;

// A few turns of the event loop, for an answer that must not come.
void spinEventLoop()
{
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
}

// Drags `data` into the window and drops it at its centre, as the window
// system delivers a drop from another program.
void dropOnto(QWindow *window, const QMimeData &data)
{
    const QPoint centre(window->width() / 2, window->height() / 2);
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
}
} // namespace

// The local file paths of a drop: through a QML DropArea in a real window,
// and straight from the drop's data; once, after the drop, files only.
class TestDroppedFilePaths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void dropAreaGetsTheFilePathsOnce_data();
    void dropAreaGetsTheFilePathsOnce();
    void readsTheDropsData_data();
    void readsTheDropsData();
    void staysSilentOnceItsContextIsGone();

private:
    void addDropRows();
    // The drop of the current row's data.
    std::unique_ptr<QMimeData> rowDrop() const;

    QTemporaryDir m_dir;
};

void TestDroppedFilePaths::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestDroppedFilePaths::addDropRows()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    const QString report = m_dir.filePath(u"季度 报告.pdf"_s);
    const QString photo = m_dir.filePath(u"photo.png"_s);
    QTest::newRow("two files and a text snippet: the two paths")
        << QList<QUrl>{QUrl::fromLocalFile(report), QUrl::fromLocalFile(photo)} << u"a snippet"_s
        << QStringList{report, photo};
    QTest::newRow("text only: an empty list") << QList<QUrl>() << u"a snippet"_s << QStringList();
    QTest::newRow("a web link beside a file: the file")
        << QList<QUrl>{QUrl(u"https://example.invalid/photo.png"_s), QUrl::fromLocalFile(photo)} << QString()
        << QStringList{photo};
}

std::unique_ptr<QMimeData> TestDroppedFilePaths::rowDrop() const
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    auto data = std::make_unique<QMimeData>();
    if (!urls.isEmpty()) data->setUrls(urls);
    if (!text.isNull()) data->setText(text);
    return data;
}

void TestDroppedFilePaths::dropAreaGetsTheFilePathsOnce_data()
{
    addDropRows();
}

void TestDroppedFilePaths::dropAreaGetsTheFilePathsOnce()
{
    QFETCH(QStringList, expected);
    QmlScene scene;
    QVERIFY2(scene.load(kDropScene), qPrintable(scene.errorString()));
    QQuickWindow *window = scene.window();

    dropOnto(window, *rowDrop());

    QCOMPARE(window->property("callsDuringDrop").toInt(), 0);
    QTRY_COMPARE(window->property("calls").toInt(), 1);
    QCOMPARE(window->property("paths").toStringList(), expected);
    spinEventLoop();
    QCOMPARE(window->property("calls").toInt(), 1);
}

void TestDroppedFilePaths::readsTheDropsData_data()
{
    addDropRows();
}

void TestDroppedFilePaths::readsTheDropsData()
{
    QFETCH(QStringList, expected);
    QObject view;
    QList<QStringList> answers;
    auto data = rowDrop();

    readDroppedFilePaths(*data, &view, [&answers](const QStringList &paths) { answers.append(paths); });
    // The drop's data is gone once the drop event has been handled.
    data.reset();

    QVERIFY(answers.isEmpty());
    QTRY_COMPARE(answers.size(), 1);
    spinEventLoop();
    QCOMPARE(answers, QList<QStringList>{expected});
}

void TestDroppedFilePaths::staysSilentOnceItsContextIsGone()
{
    auto view = std::make_unique<QObject>();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(m_dir.filePath(u"photo.png"_s))});
    bool called = false;

    readDroppedFilePaths(data, view.get(), [&called](const QStringList &) { called = true; });
    view.reset();
    spinEventLoop();

    QVERIFY(!called);
}

BREVANT_TEST_MAIN(TestDroppedFilePaths)
#include "tst_dropped_file_paths.moc"
