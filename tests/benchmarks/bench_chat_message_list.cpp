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
#include "generated_conversation_server.h"
#include "percentile.h"
#include "qml_scene.h"
#include "run_task.h"
#include "server_thread.h"
#include "session_fixture.h"
#include "signed_in_client.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
const auto kScrolledConversation = u"c_scrolled"_s;
// Pixels the list moves between two frames: a brisk scroll.
constexpr qreal kScrollStep = 120;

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

// The chat screen's message list scrolled from the newest message to the
// oldest over a long conversation, under X: every frame's time (from the
// move to the frame on screen), the row views the list made (a reused view
// counts once) and the "message/batchRead" requests the server saw once the
// read store was flushed. The conversation is paged in from a fake server
// on its own thread first.
// Run: BREVANT_BENCH_FULL=1 bench_chat_message_list; read its line.
class BenchChatMessageList : public QObject
{
    Q_OBJECT

private slots:
    void scrollEndToEnd();
};

void BenchChatMessageList::scrollEndToEnd()
{
    const int count = scrolledMessageCount();
    FakeUserRoutes::IssuedSession issued;
    ServerThread server(serveGeneratedConversation(issued, kScrolledConversation, count));
    SignedInClient client(server.host(), issued);
    QVERIFY(client.ready());
    ConversationApi conversationApi(client.api);
    MessageApi messageApi(client.api);
    UserService users(client.api);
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

    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    AppProviderSet set;
    set.chat = &store;
    AppProviders providers(set);
    providers.install(&engine);
    QQmlComponent component(&engine);
    component.setData(QByteArray(kScrollScene.data(), kScrollScene.size()), QUrl(u"file:///bench/chat.qml"_s));
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QVERIFY2(window, qPrintable(component.errorString()));
    auto *messages = root->property("messages").value<QQuickItem *>();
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
    auto *content = list->property("contentItem").value<QQuickItem *>();
    const auto countRowViews = [&] {
        for (QQuickItem *child : content->childItems()) {
            if (live.contains(child)) continue;
            live.insert(child);
            ++rowViewsMade;
            connect(child, &QObject::destroyed, &rowWatch, [&live, child] { live.remove(child); });
        }
    };
    const auto nextFrame = [window] { return QmlScene::waitForFrame(window); };
    QVERIFY(nextFrame());
    countRowViews();

    QList<double> frameMs;
    const qreal end = ReversedListScroll::maxExtent(list);
    QElapsedTimer total;
    QBENCHMARK_ONCE
    {
        total.start();
        for (qreal offset = kScrollStep; offset < end + kScrollStep; offset += kScrollStep) {
            QElapsedTimer frame;
            frame.start();
            ReversedListScroll::jumpTo(list, std::min(offset, end));
            QVERIFY(nextFrame());
            frameMs.append(double(frame.nsecsElapsed()) / 1e6);
            countRowViews();
        }
    }
    const double totalMs = double(total.nsecsElapsed()) / 1e6;

    // Everything seen goes to the server now.
    const SharedResult<> flushed = reads.flush();
    QTRY_VERIFY_WITH_TIMEOUT(flushed.isSettled(), 30'000);
    qsizetype batchReads = 0;
    server.run([&batchReads](FakeBrevantServer &fake) {
        batchReads = fake.requestsTo(QString::fromLatin1(FakeChatRoutes::kBatchReadPath)).size();
    });
    QVERIFY(batchReads > 0);

    qInfo("bench_chat_message_list: %d messages, %lld frames of %.0f px in %.0f ms: frame p50 %.2f ms, p95 %.2f ms, "
          "max %.2f ms; %d row views made; %lld \"message/batchRead\" requests",
          count, qsizetype(frameMs.size()), kScrollStep, totalMs, percentile(frameMs, 0.5), percentile(frameMs, 0.95),
          percentile(frameMs, 1.0), rowViewsMade, batchReads);
    controller.dispose();
    // Before the counting set goes: the rows' ends are heard.
    root.reset();
}

BREVANT_TEST_MAIN(BenchChatMessageList)
#include "bench_chat_message_list.moc"
