#include "core/models/message_model.h"
#include "features/chat/widgets/message_file_actions.h"
#include "file_saving_fixture.h"
#include "quick_item_lookup.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
// A message row above a drop area that writes down what is dropped on it.
constexpr auto kDragOutScene = R"(
import QtQuick
import Brevant
Item {
    width: 480
    height: 640
    property alias row: messageRow
    property var droppedUrls: []
    property int drops: 0
    ChatMessageItem {
        id: messageRow
        width: 480
        content: Rectangle { objectName: "plainContent"; implicitWidth: 160; implicitHeight: 120; color: "gray" }
    }
    DropArea {
        objectName: "dropTarget"
        y: 420
        width: 480
        height: 200
        onDropped: drop => {
            parent.droppedUrls = drop.urls;
            parent.drops++;
            drop.accept(Qt.CopyAction);
        }
    }
}
)";
} // namespace

// Dragging a message's file out of its bubble in a real X window under Xvfb,
// into a drop area of the same window, over the fake server's files: another
// user's picture that is not cached yet is fetched first and then dropped as
// its file URL; kinds without a file are no drag source at all.
class TestMessageDragOut : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void anUncachedPictureIsFetchedThenDropped();
    void kindsWithoutAFileOfferNoDrag_data();
    void kindsWithoutAFileOfferNoDrag();

private:
    QQuickItem *row() const { return m_scene->property("row").value<QQuickItem *>(); }
    MessageFileActions *actions() const { return row()->findChild<MessageFileActions *>(u"messageFileActions"_s); }
    void showMessage(const QString &kind, const QJsonObject &content);
    // Presses on the bubble and moves past the drag distance, holding the button.
    QPoint pressAndPull();

    QTemporaryDir m_settingsDir;
    std::unique_ptr<FileSavingFixture> m_f;
    std::unique_ptr<QQuickItem> m_scene;
};

void TestMessageDragOut::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_message_drag_out"_s);
}

void TestMessageDragOut::init()
{
    m_f = std::make_unique<FileSavingFixture>();
    QVERIFY(m_f->start());
    MessageFileActions::setServicesForTesting(m_f->fileManager.get(), &m_f->chat.session.api, nullptr);
    QQuickWindow *window = m_f->scene.window();
    window->resize(480, 640);
    window->show();
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QString error;
    m_scene = m_f->createInPage(QByteArray(kDragOutScene), QUrl(u"file:///brevant-test/drag-out.qml"_s), &error);
    QVERIFY2(m_scene, qPrintable(error));
}

void TestMessageDragOut::cleanup()
{
    m_scene.reset();
    MessageFileActions::setServicesForTesting(nullptr, nullptr, nullptr);
    m_f.reset();
}

void TestMessageDragOut::showMessage(const QString &kind, const QJsonObject &content)
{
    MessageModel message;
    message.objectId = u"m-drag"_s;
    message.userId = u"u-han"_s;
    message.content = content;
    message.content.insert(u"type"_s, kind);
    row()->setProperty("message", QVariant::fromValue(message));
    row()->setProperty("kind", kind);
    row()->setProperty("isOwn", false);
}

QPoint TestMessageDragOut::pressAndPull()
{
    QQuickWindow *window = m_f->scene.window();
    QQuickItem *bubble = itemNamed(row(), u"bubble"_s);
    const QPoint start = bubble->mapToScene(QPointF(bubble->width() / 2, bubble->height() / 2)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    const int distance = QGuiApplication::styleHints()->startDragDistance();
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(window, start + QPoint(0, step * distance));
    return start + QPoint(0, 4 * distance);
}

void TestMessageDragOut::anUncachedPictureIsFetchedThenDropped()
{
    const QString key = u"image/2026/outing.png"_s;
    m_f->serve(key, QByteArray(4096, 'p'));
    showMessage(u"image"_s, {{u"url"_s, key}, {u"path"_s, u"/home/han/outing.png"_s}});
    const QString cached = m_f->fileManager->generateLocalPath(CacheFileType::image, key);
    QVERIFY(!QFileInfo::exists(cached));

    QQuickWindow *window = m_f->scene.window();
    QQuickItem *target = itemNamed(m_scene.get(), u"dropTarget"_s);
    const QPoint dropAt = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QStringList starts;
    // The system drag runs its own loop: the pointer's way to the drop area is scheduled into it.
    connect(actions(), &MessageFileActions::dragOutStarting, this, [&](const QString &localPath, const QString &) {
        starts << localPath;
        for (int step = 1; step <= 6; ++step)
            QTimer::singleShot(40 * step, window, [window, dropAt, step] {
                QTest::mouseMove(window, dropAt - QPoint(0, 60 - step * 10));
            });
        QTimer::singleShot(320, window, [window, dropAt] { QTest::mouseRelease(window, Qt::LeftButton, {}, dropAt); });
    });
    pressAndPull();

    QTRY_COMPARE(m_scene->property("drops").toInt(), 1);
    // Fetched into the picture cache first, every view of it told; then the file itself was dropped.
    QCOMPARE(starts, QStringList{cached});
    QVERIFY(QFileInfo::exists(cached));
    QCOMPARE(m_f->chat.store->cacheStatusCounter(), 1);
    const QVariantList urls = m_scene->property("droppedUrls").toList();
    QCOMPARE(urls.size(), 1);
    QCOMPARE(urls.constFirst().toUrl(), QUrl::fromLocalFile(cached));
}

void TestMessageDragOut::kindsWithoutAFileOfferNoDrag_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QJsonObject>("content");
    QTest::newRow("voice") << u"audio"_s << QJsonObject{{u"url"_s, u"audio/v.m4a"_s}};
    QTest::newRow("text") << u"text"_s << QJsonObject{{u"text"_s, u"hello"_s}};
}

void TestMessageDragOut::kindsWithoutAFileOfferNoDrag()
{
    QFETCH(QString, kind);
    QFETCH(QJsonObject, content);
    m_f->serve(u"audio/v.m4a"_s, QByteArray(1024, 'a'));
    showMessage(kind, content);
    QSignalSpy starts(actions(), &MessageFileActions::dragOutStarting);
    QQuickWindow *window = m_f->scene.window();
    QPoint held;
    // Should a drag start after all, it ends where it began instead of holding the test.
    connect(actions(), &MessageFileActions::dragOutStarting, this, [window, &held] {
        QTimer::singleShot(50, window, [window, &held] { QTest::mouseRelease(window, Qt::LeftButton, {}, held); });
    });
    held = pressAndPull();
    QTest::qWait(200);
    QTest::mouseRelease(m_f->scene.window(), Qt::LeftButton, {}, held);
    QCOMPARE(starts.size(), 0);
    QCOMPARE(m_f->fileGets(), 0);
    QCOMPARE(m_scene->property("drops").toInt(), 0);
}

BREVANT_TEST_MAIN(TestMessageDragOut)
#include "tst_message_drag_out.moc"
