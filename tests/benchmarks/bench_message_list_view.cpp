#include "core/api/conversation_api.h"
#include "core/api/message_api.h"
#include "fake_brevant_server.h"
#include "fake_chat_model.h"
#include "fake_chat_routes.h"
#include "fake_user_routes.h"
#include "features/chat/chat_provider.h"
#include "features/chat/message_list_model.h"
#include "generated_conversation_server.h"
#include "percentile.h"
#include "process_memory.h"
#include "qml_scene.h"
#include "run_task.h"
#include "server_thread.h"
#include "session_fixture.h"
#include "signed_in_client.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
#ifdef QT_NO_DEBUG
constexpr int kListViewMessages = 10'000;
#else
// Debug and sanitizer builds only walk the path.
constexpr int kListViewMessages = 400;
#endif
const auto kListViewConversation = u"c_long"_s;

// A reversed list as the chat page has it: the newest message at the bottom,
// under the page's title. The title is drawn before the list gets rows, as on
// the chat page: the window's first text (the text shaders, the glyph cache)
// is no cost of the paging.
constexpr auto kListViewScene = R"(
import QtQuick
Window {
    width: 480; height: 720; visible: true
    required property QtObject rows
    property alias list: list
    Text {
        id: title
        width: parent.width
        padding: 8
        text: "项目群 · 10000 条消息"
        horizontalAlignment: Text.AlignHCenter
    }
    ListView {
        id: list
        objectName: "messages"
        anchors.top: title.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        verticalLayoutDirection: ListView.BottomToTop
        cacheBuffer: 500
        model: rows
        delegate: Column {
            id: row
            required property string text
            required property bool showTimeSeparator
            required property var createdAt
            width: ListView.view.width
            Text {
                visible: row.showTimeSeparator
                text: Qt.formatDateTime(row.createdAt, "hh:mm")
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Text { text: row.text; width: row.width; wrapMode: Text.Wrap; padding: 8 }
        }
    }
}
)"_L1;

} // namespace

// The open conversation's message list, paged in from the server and shown:
// a conversation of kListViewMessages messages loaded page after page
// (20 each) over loopback, from a fake server on its own thread, into a
// reversed ListView under X (below the page's title). Reported: the client's total time, the time
// per page (p50, p99), resident memory at the end; then the conversation
// is left and opened again: the time until the first frame with rows.
// Run: bench_message_list_view; read its two lines.
class BenchMessageListView : public QObject
{
    Q_OBJECT

private slots:
    void pageLongConversation();
};

void BenchMessageListView::pageLongConversation()
{
    FakeUserRoutes::IssuedSession issued;
    ServerThread server(serveGeneratedConversation(issued, kListViewConversation, kListViewMessages));
    // The fake's log of every request would grow with the pages, in this process.
    server.run([](FakeBrevantServer &fake) { fake.setRecordRequests(false); });
    SignedInClient client(server.host(), issued);
    QVERIFY(client.ready());
    ConversationApi conversationApi(client.api);
    MessageApi messageApi(client.api);
    ChatProvider store(conversationApi, messageApi);
    runTask(store.loadConversations());
    const std::optional<ConversationModel> conversation = store.getConversation(kListViewConversation);
    QVERIFY(conversation);

    QQmlApplicationEngine engine;
    engine.setInitialProperties({{u"rows"_s, QVariant::fromValue(static_cast<QObject *>(store.messageListModel()))}});
    QQuickWindow *const window = QmlScene::loadAsRootView(
        engine, QByteArray(kListViewScene.data(), kListViewScene.size()), QUrl(u"file:///bench/list.qml"_s));
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *list = window->findChild<QQuickItem *>(u"messages"_s);
    QVERIFY(list);
    // The title on screen before the baseline.
    QVERIFY(QmlScene::waitForFrame(window));

    const qint64 residentBefore = ProcessMemory::statusKiB("VmRSS");
    QList<double> pageMs;
    QElapsedTimer total;
    QElapsedTimer page;
    QBENCHMARK_ONCE
    {
        store.setCurrentConversation(*conversation);
        total.start();
        page.start();
        runTask(store.loadMessages(kListViewConversation));
        pageMs.append(double(page.nsecsElapsed()) / 1e6);
        while (store.hasMoreMessages(kListViewConversation)) {
            const MessageModel oldest = store.messages(kListViewConversation).constLast();
            page.start();
            runTask(store.loadMoreMessages(kListViewConversation, oldest.createdAt, oldest.objectId, {}));
            // Shown: the list lays the new rows out before the next page is asked for.
            QCoreApplication::processEvents();
            pageMs.append(double(page.nsecsElapsed()) / 1e6);
        }
    }
    const double totalMs = double(total.nsecsElapsed()) / 1e6;
    const qint64 residentAfter = ProcessMemory::statusKiB("VmRSS");
    QCOMPARE(store.messages(kListViewConversation).size(), kListViewMessages);
    QCOMPARE(store.messageListModel()->rowCount(), kListViewMessages);

    // Leave it and open it again: the first frame that shows rows.
    store.resetCurrentConversation();
    QTRY_COMPARE(list->property("count").toInt(), 0);
    double firstFrameMs = -1;
    QElapsedTimer reopen;
    const auto connection = connect(window, &QQuickWindow::frameSwapped, this, [&] {
        if (firstFrameMs < 0 && list->property("count").toInt() > 0) firstFrameMs = double(reopen.nsecsElapsed()) / 1e6;
    });
    reopen.start();
    store.setCurrentConversation(*conversation);
    runTask(store.loadMessages(kListViewConversation));
    QTRY_VERIFY_WITH_TIMEOUT(firstFrameMs >= 0, 10'000);
    disconnect(connection);

    qInfo("bench_message_list_view: %d messages in %d pages: %.0f ms in all, per page p50 %.2f ms, p99 %.2f ms; "
          "resident %lld KiB after (%+lld KiB)",
          kListViewMessages, int(pageMs.size()), totalMs, percentile(pageMs, 0.5), percentile(pageMs, 0.99),
          residentAfter, residentAfter - residentBefore);
    qInfo("bench_message_list_view: left and opened again: first frame with rows after %.1f ms", firstFrameMs);
}

BREVANT_TEST_MAIN(BenchMessageListView)
#include "bench_message_list_view.moc"
