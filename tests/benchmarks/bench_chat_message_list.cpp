#include "core/api/conversation_api.h"
#include "core/api/message_api.h"
#include "core/providers/app_providers.h"
#include "core/services/read_message_store.h"
#include "core/services/user_service.h"
#include "fake_chat_model.h"
#include "fake_chat_routes.h"
#include "fake_user_routes.h"
#include "features/chat/chat_page_controller.h"
#include "features/chat/chat_provider.h"
#include "features/chat/reversed_list_scroll.h"
#include "features/chat/widgets/message_bubble_state.h"
#include "generated_conversation_server.h"
#include "process_memory.h"
#include "qml_scene.h"
#include "run_task.h"
#include "scroll_frames.h"
#include "server_thread.h"
#include "session_fixture.h"
#include "shared/utils/image_network_factory.h"
#include "shared/widgets/image_loader.h"
#include "shared/widgets/image_sources.h"
#include "signed_in_client.h"
#include "test_registry.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <ctime>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
const auto kScrolledConversation = u"c_scrolled"_s;
// Pixels the list moves between two frames: a brisk scroll.
constexpr qreal kScrollStep = 120;
// Where every member's avatar is ("/upload/avatar/default.png").
constexpr char kMembersAvatarKey[] = "upload/avatar/default.png";

// CPU time used so far by this thread or by the whole process, in ms. Unlike
// the frame times it hardly moves with the machine's load, so two builds can
// be compared on a busy machine.
double chatListCpuMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// BREVANT_BENCH_FULL=1: the full conversation; otherwise a short one that
// walks the same path within seconds under ctest.
int scrolledMessageCount()
{
    return qEnvironmentVariableIntValue("BREVANT_BENCH_FULL") == 1 ? 10'000 : 600;
}

constexpr auto kScrollScene = R"(
import QtQuick
import Brevant
Window {
    width: 480; height: 720; visible: true
    property alias messages: messages
    ChatPageMessageList { id: messages; anchors.fill: parent }
}
)"_L1;
} // namespace

// The chat screen's message list scrolled at a fixed speed from the newest
// message to the oldest over a long conversation of every kind of message
// (pictures, videos, files, voice, cards, quotes, notices, recalls; several
// senders), under X, and back up to the newest over the same rows once the
// thumbnails are cached. For each pass: every frame's time
// (from the move to the frame's swap, split into its phases as the render
// thread reports them, see scroll_frames.h), the frames drawn in the second
// after the pass with nothing moving, the row views alive at the end,
// the process's resident memory and the file GETs the server saw; and the
// row views the list made (a reused view counts once) and the
// "message/batchRead" requests once the read store was flushed, the CPU
// time a frame (the GUI thread's and the process's: load-proof) and the row
// views given another message a frame (a smooth scroll brings in about one). The
// conversation is paged in from a fake server on its own thread first.
// Run: BREVANT_BENCH_FULL=1 bench_chat_message_list; read its lines.
// The same scroll offscreen (QT_QPA_PLATFORM=offscreen) renders in software.
// Frames are timed without the platform's wait before each frame
// (scroll_frames.h); QT_QPA_UPDATE_IDLE_TIME=5 puts it back.
class BenchChatMessageList : public QObject
{
    Q_OBJECT

public:
    static void initMain()
    {
        ScrollFrames::useDrawingOnlyFrames();
        // The full conversation's two passes outlast Qt Test's five minutes a function.
        if (scrolledMessageCount() > 600 && !qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
            qputenv("QTEST_FUNCTION_TIMEOUT", "3600000");
    }

private slots:
    void scrollEndToEnd();
};

void BenchChatMessageList::scrollEndToEnd()
{
    const int count = scrolledMessageCount();
    FakeUserRoutes::IssuedSession issued;
    ServerThread server(serveMixedConversation(issued, kScrolledConversation, count));
    // The members' avatar, at the size of an uploaded one.
    server.run([](FakeBrevantServer &fake) {
        QImage avatar(256, 256, QImage::Format_RGB32);
        avatar.fill(QColor(0x42, 0x85, 0xF4));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        avatar.save(&buffer, "PNG");
        fake.findChild<FakeFileRoutes *>()->addFile(QString::fromLatin1(kMembersAvatarKey), png);
    });
    SignedInClient client(server.host(), issued);
    QVERIFY(client.ready());
    // Pictures come from this client's server.
    ImageSources::instance().setApiService(&client.api);
    ConversationApi conversationApi(client.api);
    MessageApi messageApi(client.api);
    UserService users(client.api);
    MessageBubbleState::setUserServiceForTesting(&users);
    ChatProvider store(conversationApi, messageApi);
    ReadMessageStore reads(messageApi, client.api);
    store.setReadMessageStore(reads);
    runTask(store.loadConversations());
    const std::optional<ConversationModel> conversation = store.getConversation(kScrolledConversation);
    QVERIFY(conversation);
    store.setCurrentConversation(*conversation);
    runTask(store.loadMessages(kScrolledConversation));
    while (store.hasMoreMessages(kScrolledConversation)) {
        const MessageModel oldest = store.messages(kScrolledConversation).constLast();
        runTask(store.loadMoreMessages(kScrolledConversation, oldest.createdAt, oldest.objectId, {}));
    }
    QCOMPARE(store.messages(kScrolledConversation).size(), count);

    // The client's network access for pictures, with its disk cache in a folder of this run.
    QTemporaryDir cacheDir;
    QVERIFY(cacheDir.isValid());
    ImageNetworkFactory imageNetwork(ImageNetworkFactory::cacheFolderIn(cacheDir.path()));
    QQmlApplicationEngine engine;
    engine.setNetworkAccessManagerFactory(&imageNetwork);
    engine.addImportPath(u"qrc:/"_s);
    AppProviderSet set;
    set.chat = &store;
    AppProviders providers(set);
    providers.install(&engine);
    // Taken from the engine, so that it goes before the providers however the test ends.
    std::unique_ptr<QQuickWindow> scene(QmlScene::loadAsRootView(
        engine, QByteArray(kScrollScene.data(), kScrollScene.size()), QUrl(u"file:///bench/chat.qml"_s)));
    QQuickWindow *const window = scene.get();
    QVERIFY(window);
    auto *messages = window->property("messages").value<QQuickItem *>();
    ChatPageController controller(ChatPageControllerServices{.users = &users});
    QQmlEngine::setContextForObject(&controller, engine.rootContext());
    controller.setParentItem(messages);
    controller.setConversation(*conversation);
    runTask(controller.init());
    messages->setProperty("conversation", QVariant::fromValue(*conversation));
    messages->setProperty("controller", QVariant::fromValue(static_cast<QObject *>(&controller)));
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *list = messages->property("list").value<QQuickItem *>();
    QTRY_COMPARE(list->property("count").toInt(), count);

    // Row views: every item the list's content holds at a frame, once.
    QSet<QQuickItem *> live;
    // Made after the set, gone before it: row views deleted later are no longer heard.
    QObject rowWatch;
    int rowViewsMade = 0;
    // Row views given another message (made or reused) while drawn: the
    // rows a scroll brings in, and any the list let go and took back.
    qint64 rowBindings = 0;
    QHash<QQuickItem *, QString> rowShows;
    auto *content = list->property("contentItem").value<QQuickItem *>();
    const auto countRowViews = [&] {
        for (QQuickItem *child : content->childItems()) {
            if (live.contains(child)) continue;
            live.insert(child);
            ++rowViewsMade;
            connect(child, &QObject::destroyed, &rowWatch, [&live, &rowShows, child] {
                live.remove(child);
                rowShows.remove(child);
            });
        }
        for (QQuickItem *child : content->childItems()) {
            if (!child->isVisible()) continue;
            const QString shown = child->property("objectId").toString();
            const auto held = rowShows.find(child);
            if (held != rowShows.end() && *held == shown) continue;
            ++rowBindings;
            rowShows.insert(child, shown);
        }
    };
    const auto nextFrame = [window] { return QmlScene::waitForFrame(window); };
    QVERIFY(nextFrame());
    countRowViews();

    const auto fileGets = [&server] {
        qsizetype gets = 0;
        server.run([&gets](FakeBrevantServer &fake) {
            for (const FakeRequest &request : fake.requests())
                if (request.method == "GET"_L1 && request.path.contains("/file/"_L1)) ++gets;
        });
        return gets;
    };
    // Files the server was asked for more than once, by then.
    const auto repeatedFileGets = [&server] {
        qsizetype repeated = 0;
        server.run([&repeated](FakeBrevantServer &fake) {
            QHash<QString, int> gets;
            for (const FakeRequest &request : fake.requests())
                if (request.method == "GET"_L1 && request.path.contains("/file/"_L1) && ++gets[request.path] == 2)
                    ++repeated;
        });
        return repeated;
    };
    const ImageLoader *pictures = ImageLoader::of(&engine);
    const auto liveRowViews = [content] {
        int alive = 0;
        for (QQuickItem *child : content->childItems())
            if (child->isVisible()) ++alive;
        return alive;
    };
    // The start is the conversation as it opens, at rest: the rows built
    // ahead of the view and the first screen's pictures count in it, however
    // soon after the first frame the window's incubator got to them.
    QTRY_VERIFY_WITH_TIMEOUT(QmlScene::framesDrawnWithin(window, 300) == 0, 10'000);
    countRowViews();
    const qint64 startRssKiB = ProcessMemory::statusKiB("VmRSS");
    const qreal end = ReversedListScroll::maxExtent(list);
    struct Pass
    {
        ScrollFrames frames;
        double totalMs = 0;
        qint64 rssKiB = 0;
        int liveRows = 0;
        // Frames drawn in the second after the pass's last move, with
        // nothing moving (pictures that were still on their way excepted).
        int framesAtRest = 0;
        qsizetype fileGets = 0;
        qint64 heldPicturesKiB = 0;
        // CPU time a frame: the GUI thread's, and all threads' (drawing and the fake server included).
        double guiCpuMsPerFrame = 0;
        double processCpuMsPerFrame = 0;
        qint64 rowBindings = 0;
    };
    // One frame's move: the content goes `delta` further, as a wheel moves
    // it, within the list's ends. Not to a place reckoned from the newest
    // end: the list estimates the rows it has not laid out, so that place
    // drifts as rows are laid out (by the drift of the average row times the
    // rows below), and the list would leap back and forth over thousands of
    // pixels between two frames in a long conversation.
    const auto moveContent = [list](qreal delta) {
        QMetaObject::invokeMethod(list, "forceLayout");
        const qreal originY = list->property("originY").toReal();
        const qreal top = originY - list->property("topMargin").toReal();
        const qreal bottom = originY + list->property("contentHeight").toReal() +
                             list->property("bottomMargin").toReal() - list->height();
        const qreal contentY = list->property("contentY").toReal() + delta;
        list->setProperty("contentY", std::clamp(contentY, top, std::max(top, bottom)));
    };
    // One pass at kScrollStep a frame: from the newest message to the oldest
    // (the top of the bottom-up list), or back, until the list is at that
    // end; within a bound of frames, should the end never come.
    const auto scrollPass = [&](Pass &pass, bool towardsOldest) {
        const qsizetype getsBefore = fileGets();
        QElapsedTimer total;
        total.start();
        const double guiCpuBefore = chatListCpuMs(CLOCK_THREAD_CPUTIME_ID);
        const double processCpuBefore = chatListCpuMs(CLOCK_PROCESS_CPUTIME_ID);
        const qint64 bindingsBefore = rowBindings;
        const char *const reached = towardsOldest ? "atYBeginning" : "atYEnd";
        const int maxFrames = 4 * int(end / kScrollStep) + 100;
        for (int frame = 0; !list->property(reached).toBool(); ++frame) {
            if (frame == maxFrames) return false;
            if (!pass.frames.step([&] { moveContent(towardsOldest ? -kScrollStep : kScrollStep); }, nextFrame))
                return false;
            countRowViews();
        }
        pass.rowBindings = rowBindings - bindingsBefore;
        pass.totalMs = double(total.nsecsElapsed()) / 1e6;
        const double frames = double(std::max<qsizetype>(1, pass.frames.frameMs.size()));
        pass.guiCpuMsPerFrame = (chatListCpuMs(CLOCK_THREAD_CPUTIME_ID) - guiCpuBefore) / frames;
        pass.processCpuMsPerFrame = (chatListCpuMs(CLOCK_PROCESS_CPUTIME_ID) - processCpuBefore) / frames;
        // Pictures still on their way land before the figures are read.
        QTest::qWait(200);
        pass.framesAtRest = QmlScene::framesDrawnWithin(window, 1000);
        pass.rssKiB = ProcessMemory::statusKiB("VmRSS");
        pass.liveRows = liveRowViews();
        pass.fileGets = fileGets() - getsBefore;
        pass.heldPicturesKiB = pictures->heldBytes() / 1024;
        return true;
    };
    const auto report = [&](const char *name, const Pass &pass) {
        qInfo("bench_chat_message_list %s pass: %d mixed messages, %.0f px a frame in %.0f ms: %s; %d live row "
              "views; RSS %lld KiB (start %lld KiB, x%.2f); %lld file GETs; %lld KiB of decoded pictures held (budget "
              "%lld KiB); CPU a frame %.2f ms on the GUI thread, %.2f ms in all; %.2f row views given another message "
              "a frame; %d frames drawn in the second after, at rest",
              name, count, kScrollStep, pass.totalMs, pass.frames.summary().constData(), pass.liveRows, pass.rssKiB,
              startRssKiB, double(pass.rssKiB) / double(std::max<qint64>(1, startRssKiB)), pass.fileGets,
              pass.heldPicturesKiB, pictures->memoryBudget() / 1024, pass.guiCpuMsPerFrame, pass.processCpuMsPerFrame,
              double(pass.rowBindings) / double(std::max<qsizetype>(1, pass.frames.frameMs.size())), pass.framesAtRest);
    };
    Pass first;
    Pass second;
    first.frames.watchPhases(window);
    second.frames.watchPhases(window);
    QBENCHMARK_ONCE
    {
        // Down to the oldest message, then back up to the newest over the same rows.
        QVERIFY(scrollPass(first, true));
        report("first (newest to oldest)", first);
        QVERIFY(scrollPass(second, false));
        report("second (oldest to newest)", second);
    }

    // Everything seen goes to the server now.
    const SharedResult<> flushed = reads.flush();
    QTRY_VERIFY_WITH_TIMEOUT(flushed.isSettled(), 30'000);
    qsizetype batchReads = 0;
    server.run([&batchReads](FakeBrevantServer &fake) {
        batchReads = fake.requestsTo(QString::fromLatin1(FakeChatRoutes::kBatchReadPath)).size();
    });
    QVERIFY(batchReads > 0);

    qInfo("bench_chat_message_list: %d row views made; %lld \"message/batchRead\" requests; %lld files asked for "
          "more than once",
          rowViewsMade, batchReads, repeatedFileGets());
    QVERIFY(first.fileGets > 0);
    // What was fetched once is on disk: no file is asked for again.
    QCOMPARE(repeatedFileGets(), 0);
    QVERIFY(second.heldPicturesKiB <= pictures->memoryBudget() / 1024);
    controller.dispose();
    // Before the counting set goes: the rows' ends are heard.
    scene.reset();
    MessageBubbleState::setUserServiceForTesting(nullptr);
    ImageSources::instance().setApiService(nullptr);
}

BREVANT_TEST_MAIN(BenchChatMessageList)
#include "bench_chat_message_list.moc"
