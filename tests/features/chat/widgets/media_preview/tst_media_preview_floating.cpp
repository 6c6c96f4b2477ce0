#include "../../chat_page_fixture.h"
#include "core/models/cloud_file_model.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/app_routes.h"
#include "fake_chat_routes.h"
#include "fake_file_routes.h"
#include "features/chat/chat_page_state.h"
#include "features/chat/widgets/media_preview/media_preview_controller.h"
#include "features/chat/widgets/media_preview/media_preview_launcher.h"
#include "media_pictures.h"
#include "process_memory.h"
#include "quick_item_lookup.h"
#include "session_fixture.h"
#include "shared/widgets/image_sources.h"
#include "test_registry.h"

#include <QAccessible>
#include <QDir>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
QString floatingShotPath(const QString &name)
{
    const QString shots = QDir::temp().filePath(u"brevant-media-gallery-screens"_s);
    QDir().mkpath(shots);
    return QDir(shots).filePath(name);
}

QRectF floatingSceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

void floatingPress(QQuickItem *item)
{
    QAccessible::queryAccessibleInterface(item)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// Letters typed on the keyboard, to whatever holds the keys.
void floatingType(QWindow *window, const QString &letters)
{
    for (const QChar letter : letters)
        QTest::keyClick(window, letter.toLatin1());
}

// A click at the middle of `item`, as the pointer makes it.
// Shader effects under `root`: the stage glows and the medium window's mask.
int floatingShaderEffects(QQuickItem *root)
{
    int count = root->inherits("QQuickShaderEffect") ? 1 : 0;
    for (QQuickItem *child : root->childItems())
        count += floatingShaderEffects(child);
    return count;
}

void floatingClick(QQuickItem *item)
{
    QTest::mouseClick(item->window(), Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}
} // namespace

// The gallery's floating layer over a chat page, under X: the medium window
// in its corner with the chat usable around it, dragging it, the bubble at
// the edge without keys or pages, and back; screenshots of the three stages.
class TestMediaPreviewFloating : public QObject, public ChatPageFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void threeStagesOverAChat();
    void aChatGalleryFloatsAndGivesTheKeysBack();

private:
    std::unique_ptr<FakeFileRoutes> m_files;
    QPointer<QQuickItem> m_page;
};

void TestMediaPreviewFloating::init()
{
    QVERIFY(startChatSession());
    m_files = std::make_unique<FakeFileRoutes>(m_f->server);
    ImageSources::instance().setApiService(&m_f->session.session.api);
    // The gallery's loads go to the fixture's server; its players make no sound.
    MediaPreviewController::setDefaultsForTesting(&m_f->session.session.api, nullptr, "null");
    const QString self = SessionFixture::liLei().objectId;
    const QString chatId = u"u-han"_s < self ? u"u-han_"_s + self : self + u"_u-han"_s;
    QJsonObject record = FakeChatRoutes::conversationRecord(u"c-floating"_s, chatId, QDateTime::currentDateTimeUtc());
    record.insert(u"type"_s, u"single"_s);
    m_f->chatRoutes.addConversation(record);
    for (int i = 0; i < 12; ++i)
        m_f->chatRoutes.model().addMessage(
            {{u"conversationId"_s, chatId},
             {u"userId"_s, i % 2 ? self : u"u-han"_s},
             {u"createdAt"_s, QDateTime::currentDateTimeUtc().addSecs(i - 60).toString(Qt::ISODateWithMs)},
             {u"content"_s, QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"第%1条消息"_s.arg(i)}}}});
    runTask(m_f->chat->loadConversations());
    const std::optional<ConversationModel> conversation = m_f->chat->getConversation(chatId);
    QVERIFY(conversation);
    buildChatPage(*conversation, PageKind::messageList);
    m_f->scene.window()->resize(1280, 800);
    settle();
}

void TestMediaPreviewFloating::cleanup()
{
    if (QQuickItem *shown = MediaPreviewLauncher::activeOverlayEntry()) delete shown;
    ImageSources::instance().setApiService(nullptr);
    MediaPreviewController::setDefaultsForTesting(nullptr, nullptr, {});
    m_files.reset();
    stopChatSession();
}

void TestMediaPreviewFloating::threeStagesOverAChat()
{
    m_files->addFile(u"cloud/a.png"_s, MediaPictures::png(QSize(320, 180), QColor(0x1E, 0x88, 0xE5)));
    m_files->addFile(u"cloud/b.png"_s, MediaPictures::png(QSize(320, 180), QColor(0x43, 0xA0, 0x47)));
    const QList<CloudFileModel> files{
        CloudFileModel{.objectId = u"c-a"_s, .name = u"a.png"_s, .type = CloudFileType::image, .url = u"cloud/a.png"_s},
        CloudFileModel{.objectId = u"c-b"_s, .name = u"b.png"_s, .type = CloudFileType::image, .url = u"cloud/b.png"_s},
    };
    MediaPreviewLauncher::openCloudFiles(m_f->homePage(), files, 1);
    QVERIFY((m_page = MediaPreviewLauncher::activeOverlayEntry()));
    auto *gallery = m_page->findChild<MediaPreviewController *>();
    QQuickWindow *window = m_f->scene.window();
    QVERIFY(QmlScene::waitForFrame(window));
    QTRY_VERIFY(m_page->hasActiveFocus());
    const auto pictureShown = [&] {
        QQuickItem *picture = itemNamed(m_page, u"imagePreviewPicture"_s);
        return picture && picture->property("status").toInt() == 2; // CachedImage.Ready
    };
    QTRY_VERIFY(pictureShown());
    QVERIFY(QmlScene::waitForFrame(window));
    window->grabWindow().save(floatingShotPath(u"floating-1-fullscreen.png"_s));
    // Full screen draws no glow or mask: none is made, and the effects'
    // plugin (with the shader compiler it links) is not even loaded.
    QCOMPARE(floatingShaderEffects(m_page), 0);
    QVERIFY(!ProcessMemory::mapsFile("libqtgraphicaleffectsplugin.so"));

    // Full screen → medium: the window in the top-right corner, compact, 16:9.
    floatingPress(itemNamed(m_page, u"mediaPreviewMinimize"_s));
    QCOMPARE(gallery->stage(), MediaPreviewController::Medium);
    QQuickItem *frame = itemNamed(m_page, u"mediaPreviewSlidePage"_s);
    const QRectF home(1280 - 12 - 800 / 3.5 * 16 / 9, 12, 800 / 3.5 * 16 / 9, 800 / 3.5);
    QTRY_COMPARE(floatingSceneRect(frame), home);
    QVERIFY(!itemNamed(m_page, u"mediaPreviewCounter"_s)->isVisible());
    for (const QString &name :
         {u"mediaPreviewFullscreen"_s, u"mediaPreviewCollapse"_s, u"mediaPreviewMore"_s, u"mediaPreviewMediumClose"_s})
        QVERIFY2(itemNamed(m_page, name)->isVisible(), qPrintable(name));
    QTRY_VERIFY(pictureShown());
    QVERIFY(QmlScene::waitForFrame(window));
    QVERIFY(floatingShaderEffects(m_page) > 0);
    QVERIFY(ProcessMemory::mapsFile("libqtgraphicaleffectsplugin.so"));
    window->grabWindow().save(floatingShotPath(u"floating-2-medium.png"_s));

    // Around the medium window the chat takes the pointer: its field takes the focus.
    QQuickItem *chatField = field();
    const QPointF fieldAt = chatField->mapToScene(QPointF(chatField->width() / 4, chatField->height() / 2));
    QVERIFY(!home.contains(fieldAt));
    QTest::mouseClick(window, Qt::LeftButton, {}, fieldAt.toPoint());
    QTRY_VERIFY(chatField->hasActiveFocus());
    QVERIFY(m_page);

    // A drag anywhere on the window moves it as far as the pointer moved...
    const QPoint from = home.center().toPoint();
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(window, from + QPoint(-20 * i, 10 * i), 10);
    QTest::mouseRelease(window, Qt::LeftButton, {}, from + QPoint(-200, 100), 10);
    QTRY_VERIFY(std::abs(floatingSceneRect(frame).top() - (home.top() + 100)) < 1);
    QVERIFY2(std::abs(floatingSceneRect(frame).left() - (home.left() - 200)) < 1,
             qPrintable(QString::number(floatingSceneRect(frame).left())));
    // ... kept 8 from the edges.
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(window, from + QPoint(-40 * i, 60 * i), 10);
    QTest::mouseMove(window, QPoint(from.x() - 400, 2000), 10);
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(from.x() - 400, 2000), 10);
    QTRY_COMPARE(floatingSceneRect(frame).bottom(), 800.0 - 8);
    QVERIFY(floatingSceneRect(frame).left() < home.left() - 300);
    const qreal mediumCentreY = floatingSceneRect(frame).center().y();

    // Medium → bubble: at the right edge level with where the window was; no
    // pages, no keys.
    m_page->forceActiveFocus();
    floatingPress(itemNamed(m_page, u"mediaPreviewCollapse"_s));
    QCOMPARE(gallery->stage(), MediaPreviewController::Bubble);
    QQuickItem *bubble = itemNamed(m_page, u"mediaPreviewBubble"_s);
    QTRY_COMPARE(floatingSceneRect(bubble), QRectF(1280 - 32, mediumCentreY - 32, 32, 64));
    QVERIFY(!frame->isVisible());
    QCOMPARE(itemNamed(m_page, u"mediaPager"_s)->property("count").toInt(), 0);
    QVERIFY(!m_page->hasActiveFocus());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &escape);
    QCOMPARE(gallery->stage(), MediaPreviewController::Bubble);
    QVERIFY(m_page);
    const QStringList entries = accessibleEntries(window);
    QVERIFY2(entries.contains(QString::number(int(QAccessible::Button)) + u":展开媒体预览"_s),
             qPrintable(entries.join(u", "_s)));
    QVERIFY(floatingShaderEffects(m_page) > 0);
    QVERIFY(QmlScene::waitForFrame(window));
    window->grabWindow().save(floatingShotPath(u"floating-3-bubble.png"_s));

    // A tap on the bubble: the medium window at its home place, the same item.
    QTest::mouseClick(window, Qt::LeftButton, {}, floatingSceneRect(bubble).center().toPoint());
    QTRY_COMPARE(gallery->stage(), MediaPreviewController::Medium);
    QTRY_COMPARE(floatingSceneRect(frame), home);
    QTRY_VERIFY(m_page->hasActiveFocus());

    // "全屏": the whole window, the pager on the item it showed.
    floatingPress(itemNamed(m_page, u"mediaPreviewFullscreen"_s));
    QCOMPARE(gallery->stage(), MediaPreviewController::Fullscreen);
    QQuickItem *pager = itemNamed(m_page, u"mediaPager"_s);
    QTRY_COMPARE(floatingSceneRect(frame), QRectF(0, 0, 1280, 800));
    QTRY_COMPARE(pager->property("contentX").toReal(), 1 * pager->width());
    QCOMPARE(gallery->currentIndex(), 1);
    QTRY_COMPARE(floatingShaderEffects(m_page), 0);
}

void TestMediaPreviewFloating::aChatGalleryFloatsAndGivesTheKeysBack()
{
    // The chat screen itself (not the fixture's page), of a chat with Wei Hua
    // holding a picture of his.
    m_controller.reset();
    ChatPageFixture::m_page.reset();
    m_files->addFile(u"img/sea.png"_s, MediaPictures::png(QSize(320, 180), QColor(0x1E, 0x88, 0xE5)));
    const QString self = SessionFixture::liLei().objectId;
    const QString chatId = u"u-wei"_s < self ? u"u-wei_"_s + self : self + u"_u-wei"_s;
    QJsonObject record = FakeChatRoutes::conversationRecord(u"c-wei"_s, chatId, QDateTime::currentDateTimeUtc());
    record.insert(u"type"_s, u"single"_s);
    m_f->chatRoutes.addConversation(record);
    m_f->chatRoutes.model().addMessage(
        {{u"conversationId"_s, chatId},
         {u"userId"_s, u"u-wei"_s},
         {u"createdAt"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
         {u"content"_s, QJsonObject{{u"type"_s, u"image"_s}, {u"url"_s, u"img/sea.png"_s}}}});
    runTask(m_f->chat->loadConversations());
    const std::optional<ConversationModel> conversation = m_f->chat->getConversation(chatId);
    QVERIFY(conversation);
    // Opened as the conversation list opens it.
    m_f->chat->setCurrentConversation(*conversation);
    NavigatorState *navigator = m_f->rootNavigator();
    const int depth = navigator->depth();
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::chat(), QVariant::fromValue(*conversation)), this,
                   [](const QVariant &) {});
    QTRY_COMPARE(navigator->depth(), depth + 1);
    QTRY_VERIFY(!navigator->stackView()->property("busy").toBool());
    QQuickItem *chatPage = navigator->pageAt(depth);
    QQuickWindow *window = m_f->scene.window();
    QQuickItem *input = chatPage->findChild<ChatPageState *>(u"chatPageState"_s)->textField();
    QQuickItem *picture = nullptr;
    QTRY_VERIFY((picture = itemNamed(chatPage, u"imageContent"_s)));
    QTRY_VERIFY(picture->isVisible() && QRectF(0, 0, 1280, 800).contains(floatingSceneRect(picture)));
    QVERIFY(QmlScene::waitForFrame(window));

    // Typing in the chat, then a tap on the picture: the gallery floats over
    // the chat with the keys.
    floatingClick(input);
    QTRY_VERIFY(input->hasActiveFocus());
    floatingType(window, u"ab"_s);
    QCOMPARE(input->property("text").toString(), u"ab"_s);
    floatingClick(picture);
    QTRY_VERIFY((m_page = MediaPreviewLauncher::activeOverlayEntry()));
    auto *gallery = m_page->findChild<MediaPreviewController *>();
    QVERIFY(gallery->floatingMode());
    QCOMPARE(m_page->property("mediaPreviewArguments").toMap().value(u"floatingMode"_s), QVariant(true));
    QTRY_VERIFY(m_page->hasActiveFocus());
    floatingType(window, u"x"_s);
    QCOMPARE(input->property("text").toString(), u"ab"_s);
    const auto pictureShown = [&] {
        QQuickItem *shown = itemNamed(m_page, u"imagePreviewPicture"_s);
        return shown && shown->property("status").toInt() == 2; // CachedImage.Ready
    };
    QTRY_VERIFY(pictureShown());
    QVERIFY(QmlScene::waitForFrame(window));
    window->grabWindow().save(floatingShotPath(u"chat-1-fullscreen.png"_s));

    // Escape steps down: the medium window, which keeps the keys...
    QTest::keyClick(window, Qt::Key_Escape);
    QCOMPARE(gallery->stage(), MediaPreviewController::Medium);
    QVERIFY(m_page->hasActiveFocus());
    QTRY_VERIFY(pictureShown());
    QVERIFY(QmlScene::waitForFrame(window));
    window->grabWindow().save(floatingShotPath(u"chat-2-medium.png"_s));
    // ... then the bubble, which holds none: the chat input has them back.
    QTest::keyClick(window, Qt::Key_Escape);
    QCOMPARE(gallery->stage(), MediaPreviewController::Bubble);
    QTRY_VERIFY(input->hasActiveFocus());
    floatingType(window, u"cd"_s);
    QCOMPARE(input->property("text").toString(), u"abcd"_s);
    // Escape in the chat is the chat's: the bubble stays.
    QTest::keyClick(window, Qt::Key_Escape);
    QCOMPARE(gallery->stage(), MediaPreviewController::Bubble);
    QVERIFY(input->hasActiveFocus());
    QQuickItem *bubble = itemNamed(m_page, u"mediaPreviewBubble"_s);
    QTRY_COMPARE(floatingSceneRect(bubble).right(), qreal(window->width()));
    QVERIFY(QmlScene::waitForFrame(window));
    window->grabWindow().save(floatingShotPath(u"chat-3-bubble.png"_s));
    // Over the chat page, too, the bubble is a named button.
    const QStringList entries = accessibleEntries(window);
    QVERIFY2(entries.contains(QString::number(int(QAccessible::Button)) + u":展开媒体预览"_s),
             qPrintable(entries.join(u", "_s)));

    // A tap on the bubble: the medium window takes the keys again.
    floatingClick(bubble);
    QTRY_COMPARE(gallery->stage(), MediaPreviewController::Medium);
    QTRY_VERIFY(m_page->hasActiveFocus());
    floatingType(window, u"x"_s);
    QCOMPARE(input->property("text").toString(), u"abcd"_s);

    // The chat input clicked beside the medium window takes them; "收起"
    // clicked after it (a click outside the input's bar, which makes the
    // input give its focus up) leaves them with the input.
    floatingClick(input);
    QTRY_VERIFY(input->hasActiveFocus());
    floatingType(window, u"e"_s);
    floatingClick(itemNamed(m_page, u"mediaPreviewCollapse"_s));
    QCOMPARE(gallery->stage(), MediaPreviewController::Bubble);
    QVERIFY(QmlScene::waitForFrame(window));
    QTRY_VERIFY(input->hasActiveFocus());
    floatingType(window, u"f"_s);
    QCOMPARE(input->property("text").toString(), u"abcdef"_s);

    // Back to full screen, then closed: the keys go to the input again.
    floatingClick(bubble);
    QTRY_COMPARE(gallery->stage(), MediaPreviewController::Medium);
    floatingPress(itemNamed(m_page, u"mediaPreviewFullscreen"_s));
    QCOMPARE(gallery->stage(), MediaPreviewController::Fullscreen);
    QTRY_VERIFY(m_page->hasActiveFocus());
    QTRY_VERIFY(itemNamed(m_page, u"mediaPreviewClose"_s)->isVisible());
    floatingPress(itemNamed(m_page, u"mediaPreviewClose"_s));
    QTRY_VERIFY(!m_page);
    QVERIFY(!MediaPreviewLauncher::activeOverlayEntry());
    QTRY_VERIFY(input->hasActiveFocus());
    floatingType(window, u"g"_s);
    QCOMPARE(input->property("text").toString(), u"abcdefg"_s);
}

BREVANT_TEST_MAIN(TestMediaPreviewFloating)
#include "tst_media_preview_floating.moc"
