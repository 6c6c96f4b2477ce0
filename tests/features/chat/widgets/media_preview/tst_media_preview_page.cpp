#include "core/models/message_model.h"
#include "fake_file_routes.h"
#include "features/chat/widgets/media_preview/media_preview_controller.h"
#include "features/chat/widgets/media_preview/media_preview_launcher.h"
#include "home_session_fixture.h"
#include "quick_item_lookup.h"
#include "shared/widgets/image_sources.h"
#include "test_registry.h"

#include <QBuffer>
#include <QImage>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
QByteArray previewPagePng(QColor colour)
{
    QImage image(320, 180, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

// The preview page as the chat opens it for a signed-in user: a picture
// message shows in the zoomable view, from the user's own local copy only
// when the message is the user's.
class TestMediaPreviewPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void picturesOpenZoomable_data();
    void picturesOpenZoomable();

private:
    std::unique_ptr<HomeSessionFixture> m_f;
    std::unique_ptr<FakeFileRoutes> m_files;
    QTemporaryDir m_dir;
};

void TestMediaPreviewPage::init()
{
    m_f = std::make_unique<HomeSessionFixture>();
    QVERIFY(m_f->start());
    m_f->signIn();
    m_files = std::make_unique<FakeFileRoutes>(m_f->server);
    m_files->addFile(u"img/sent.png"_s, previewPagePng(Qt::red));
    ImageSources::instance().setApiService(&m_f->session.session.api);
    // The gallery's loads go to the fixture's server; its players make no sound.
    MediaPreviewController::setDefaultsForTesting(&m_f->session.session.api, nullptr, "null");
}

void TestMediaPreviewPage::cleanup()
{
    ImageSources::instance().setApiService(nullptr);
    MediaPreviewController::setDefaultsForTesting(nullptr, nullptr, {});
    m_files.reset();
    m_f.reset();
}

void TestMediaPreviewPage::picturesOpenZoomable_data()
{
    QTest::addColumn<bool>("own");
    QTest::addColumn<QColor>("shown");
    QTest::addColumn<int>("requests");

    QTest::newRow("the user's own picture: its local copy") << true << QColor(Qt::green) << 0;
    // The gallery caches it too (for saving); the picture view may fetch its own.
    QTest::newRow("another user's picture: the server's, whatever path it names") << false << QColor(Qt::red) << 2;
}

void TestMediaPreviewPage::picturesOpenZoomable()
{
    QFETCH(bool, own);
    QFETCH(QColor, shown);
    QFETCH(int, requests);
    const QString local = m_dir.filePath(u"sent.png"_s);
    QVERIFY(QImage::fromData(previewPagePng(Qt::green)).save(local));

    MessageModel message;
    message.objectId = u"m-picture"_s;
    message.userId = own ? SessionFixture::liLei().objectId : u"u-someone-else"_s;
    message.content = QJsonObject{{u"type"_s, u"image"_s}, {u"url"_s, u"img/sent.png"_s}, {u"path"_s, local}};
    MediaPreviewLauncher::openMessages(m_f->homePage(), {message});

    QQuickItem *view = nullptr;
    QTRY_VERIFY((view = itemNamed(MediaPreviewLauncher::activeOverlayEntry(), u"previewImage"_s)));
    QCOMPARE(view->property("preferLocalFile").toBool(), own);
    QQuickItem *picture = itemNamed(view, u"imagePreviewPicture"_s);
    QVERIFY(picture);
    // CachedImage.Ready
    QTRY_COMPARE(picture->property("status").toInt(), 2);
    const QPoint centre = view->mapToScene(QPointF(view->width() / 2, view->height() / 2)).toPoint();
    QTRY_COMPARE(m_f->scene.window()->grabWindow().pixelColor(centre), shown);
    // The gallery's cached copy may serve the view, or the view fetches its own.
    const int gets = m_files->getCount(u"img/sent.png"_s);
    QVERIFY2(gets == requests || gets == requests - 1, qPrintable(QString::number(gets)));
}

BREVANT_TEST_MAIN(TestMediaPreviewPage)
#include "tst_media_preview_page.moc"
