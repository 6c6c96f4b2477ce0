/*
 * Checks what a chat really puts on the wire when it sends something other than text, by comparing
 * the frames, upload requests and call records kept by the fakes with what the controller was
 * asked to do. init() builds and signs in a fresh session before a test, but the page and
 * controller exist only after openChat(), so a test opens a conversation before it acts. Actions
 * are coroutine tasks: a test starts one, plays the user while it is pending by clicking,
 * declining a dialog or popping a page, then finishes it with runTask(). Where nothing may happen,
 * a test waits a short fixed time and then checks that the records are still empty.
 */
#include "chat_page_media.h"
#include "core/api/file_api.h"
#include "core/api/upload_data.h"
#include "core/models/cache_file_type.h"
#include "core/models/mfile.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/services/file_manager.h"
#include "core/services/file_picker_service.h"
#include "core/services/media_service.h"
#include "core/services/thumbnail_service.h"
#include "core/services/user_service.h"
#include "core/utils/conversation_ids.h"
#include "core/utils/permission_manager.h"
#include "fake_chat_routes.h"
#include "fake_file_revealer.h"
#include "fake_file_routes.h"
#include "fake_message_exchange.h"
#include "fake_open_file_dialog.h"
#include "fake_permission_service.h"
#include "fake_upload_routes.h"
#include "features/chat/audio_recorder_service.h"
#include "features/chat/chat_page_controller.h"
#include "features/chat/chat_provider.h"
#include "features/chat/media_message_service.h"
#include "features/contacts/contact_provider.h"
#include "geo/location_picker/picked_location.h"
#include "home_session_fixture.h"
#include "log_capture.h"
#include "platform/gst_voice_recorder.h"
#include "process_memory.h"
#include "quick_item_lookup.h"
#include "recording_call_state_provider.h"
#include "run_task.h"
#include "session_fixture.h"
#include "snack_bar_recorder.h"
#include "sound_files.h"
#include "test_registry.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
FakeUserRoutes::Account attPeer()
{
    return {.objectId = u"u-att-peer"_s, .account = u"attpeer"_s, .password = u"Pass-2024"_s, .nickname = u"韩梅梅"_s};
}

FakeUserRoutes::Account attMate()
{
    return {.objectId = u"u-att-mate"_s, .account = u"attmate"_s, .password = u"Pass-2024"_s, .nickname = u"林涛"_s};
}

// The tests treat this account as the signed-in user: it is a member of both kinds of
// conversation, and the member picker must leave it out.
QString attUserId()
{
    return SessionFixture::liLei().objectId;
}

// The id of the one-to-one chat, built from both user ids. The record on the fake server,
// openChat(), the message lookups and the expected call sessions all use this one value, so a
// change to how it is built has to reach them together.
QString attChatId()
{
    return getSingleConversationInfoId(attPeer().objectId, attUserId());
}

// The labels of the "more" sheet, in the order it shows them.
const QStringList kAttSheetLabels{u"图片"_s, u"视频"_s, u"音乐"_s,     u"文件"_s,
                                  u"位置"_s, u"名片"_s, u"语音通话"_s, u"视频通话"_s};

// The keys of a user record that are credentials, never part of a card.
const QStringList kAttCredentialKeys{u"token"_s,      u"aesKey"_s,  u"hmacKey"_s,
                                     u"keyVersion"_s, u"newKeys"_s, u"masterKey"_s};
} // namespace

// The chat screen's controller sending what is not typed text, against the
// fake server over real sockets: the "more" sheet, files by their extension,
// voice notes recorded from a test tone, locations and contact cards through
// their picker pages, and the calls it starts on a call state whose engine
// only records.
class TestChatPageAttachments : public QObject
{
    Q_OBJECT

private slots:
    void init();
    // Releases everything init() and openChat() made. A test that failed early may have left some
    // pointers empty, and resetting an empty pointer does nothing.
    void cleanup();

    void theSheetShowsEightCellsInOrder_data();
    void theSheetShowsEightCellsInOrder();
    void aCellClosesTheSheetBeforeItsActionRuns();
    void filesGoAsTheKindOfTheirExtension_data();
    void filesGoAsTheKindOfTheirExtension();
    void aPictureChosenThroughFileGoesAsAPicture();
    void aRecordingUnderOneSecondIsDiscarded();
    void aTwoSecondNoteReachesTheServer();
    void aRefusedMicrophoneRecordsAndSendsNothing();
    void aNoteTheServerHoldsGoesWithoutUpload();
    void locations_data();
    void locations();
    void contactCardsCarryNoCredentials();
    void singleCalls_data();
    void singleCalls();
    void noCallWhileAnotherRuns_data();
    void noCallWhileAnotherRuns();
    void groupCalls_data();
    void groupCalls();
    void aTwoGigabyteFileStaysOutOfMemory();
    void theMaskCountsItsOwnTime_data();
    void theMaskCountsItsOwnTime();
    void cancellingOnTheMaskDiscardsTheNote();
    void theMaskStopsCountingWhenRecordingEnds();

private:
    // The recording mask over the page, for the controller, as the screen shows it.
    QQuickItem *showMask();
    // One tick of the mask's seconds timer.
    static void tickMask(QQuickItem *mask);
    // Puts the one-to-one chat with the peer on the fake server. It has to run before openChat(),
    // which reads the conversation list from there and fails when the id is not in it.
    void addPeerChat();
    // A group of the user with the peer and a mate; its conversation id.
    QString addGroup();
    // Builds the page and opens the conversation.
    void openChat(const QString &conversationId);
    // Opens the group, or the one-to-one chat with the peer.
    void openPeerChatOrGroup(bool group);
    QQuickItem *window() const { return m_f->scene.window()->contentItem(); }
    // The "data" of each "newMessage" frame the server received, in order.
    QList<QJsonObject> sentFrames() const;
    // The "content" object of the same frames in the same order, so index i here and in
    // sentFrames() means the same message.
    QList<QJsonObject> sentContents() const;
    // The uploads of the files themselves, without thumbnails, so that their count can be compared
    // with the number of messages.
    QList<FakeUploadRoutes::Upload> fileUploads() const;
    // The sheet shown now, or none.
    QQuickItem *shownSheet() const { return itemNamed(window(), u"chatMoreSheet"_s); }
    // Opens the "more" sheet and taps the cell of `action`; the task of the
    // sheet and its action.
    QCoro::Task<> tapMoreCell(const QString &action);
    // Clicks the window at the item's centre, which lets Qt Quick choose the receiver. An item
    // lying on top, such as a sheet still open, would take the click as it would from a user.
    void click(QQuickItem *item);
    // Answers the permission dialog shown now with its cancel button.
    void declinePermissionDialog();
    // Waits for the page pushed on top of the root navigator.
    QQuickItem *waitForPushedPage(int depthBefore);
    // Records through the controller for about `length` of real time and returns the path of the
    // note. Returns nothing when recording did not start, for instance after a refusal.
    std::optional<QString> recordFor(std::chrono::milliseconds length);

    // Owned here although the page is its visual parent: setParentItem() does not pass on
    // ownership. The same holds for m_controller and m_page.
    std::unique_ptr<QQuickItem> m_mask;
    std::unique_ptr<HomeSessionFixture> m_f;
    std::unique_ptr<FakeMessageExchange> m_exchange;
    std::unique_ptr<UserService> m_users;
    std::unique_ptr<ChatPageMedia> m_kit;
    // Shared with m_picker, so a test can set the answers of the file dialog and afterwards read
    // which picks were asked for.
    std::shared_ptr<FakeOpenFileDialog> m_dialog;
    std::unique_ptr<FilePickerService> m_picker;
    // Not owned: points into m_f->callState, and is therefore valid only as long as m_f lives.
    RecordingCallStateProvider *m_calls = nullptr;
    std::unique_ptr<QQuickItem> m_page;
    std::unique_ptr<ChatPageController> m_controller;
    std::unique_ptr<SnackBarRecorder> m_snacks;
    // Lives as long as the test object, not one test, so files written for one data row are still
    // there for the next rows.
    QTemporaryDir m_sources;
};

// The order matters here: the call state goes in before the fixture starts, the accounts exist
// before any conversation names them, and the message listeners are in place before the socket
// connects.
void TestChatPageAttachments::init()
{
    m_f = std::make_unique<HomeSessionFixture>();
    // The call engine stands in for by one that records; the session state finds it.
    auto calls = std::make_unique<RecordingCallStateProvider>(
        CallStateProviderServices{.communication = nullptr, .transport = nullptr, .showMainWindow = [] {}});
    // The plain pointer is taken before the move, because `calls` is empty afterwards and the
    // fixture holds only the base type without the recorded calls.
    m_calls = calls.get();
    m_f->callState = std::move(calls);
    m_kit = std::make_unique<ChatPageMedia>(*m_f);
    QVERIFY(m_f->start());
    // The store takes the fixture's transport, so it is built after start() and before the
    // listeners are attached to it.
    m_f->chat = std::make_unique<ChatProvider>(m_f->conversationApi, m_f->messageApi, ChatProviderTimings{},
                                               m_f->transport.get());
    const FakeUserRoutes::IssuedSession issued = m_f->signIn();
    // The two other people only need accounts to be named in conversations and calls; neither of
    // them signs in here.
    m_f->session.session.routes.addAccount(attPeer());
    m_f->session.session.routes.addAccount(attMate());
    m_exchange = std::make_unique<FakeMessageExchange>(m_f->endpoint, m_f->chatRoutes);
    runTask(m_f->facade->initialize(issued.session.token, QString(), issued.session.userId, issued.session.userId));
    // The store is tied to the facade and listening before connect(), so a frame that arrives
    // right after the connection finds a listener.
    m_f->chat->setCommunicationService(*m_f->facade);
    m_f->chat->initMessageListeners();
    runTask(m_f->transport->connect(issued.session.token, issued.session.userId));
    QVERIFY(m_f->transport->isConnected());

    m_users = std::make_unique<UserService>(m_f->session.session.api);
    m_dialog = std::make_shared<FakeOpenFileDialog>();
    m_picker = std::make_unique<FilePickerService>(m_dialog);
    m_snacks = std::make_unique<SnackBarRecorder>(m_f->scene.window());
}

// Takes things down from the outside in: the mask uses the controller, the controller uses the
// picker, the users and the kit, and those rest on the session in m_f. Resetting m_f earlier would
// leave the others with pointers to destroyed objects.
void TestChatPageAttachments::cleanup()
{
    m_mask.reset();
    m_controller.reset();
    m_page.reset();
    m_snacks.reset();
    m_picker.reset();
    m_users.reset();
    m_exchange.reset();
    m_kit.reset();
    m_f.reset();
    // The provider went with m_f, so the pointer is cleared instead of being left to dangle until
    // the next init().
    m_calls = nullptr;
}

// Starts from the fake's standard record and adds the two things that make it a one-to-one chat:
// the type "single" and exactly two members, the user and the peer.
void TestChatPageAttachments::addPeerChat()
{
    QJsonObject record = FakeChatRoutes::conversationRecord(u"c_att"_s, attChatId(), QDateTime::currentDateTimeUtc());
    QJsonObject info = record.value("info"_L1).toObject();
    info.insert(u"type"_s, u"single"_s);
    info.insert(u"members"_s, QJsonArray{attUserId(), attPeer().objectId});
    // QJsonObject::value() returned a copy, so the changed "info" has to be put back; without this
    // line the record would keep its old type and members.
    record.insert(u"info"_s, info);
    m_f->chatRoutes.addConversation(record);
}

// Returns the id inside "info", since that is the one the store finds a conversation by. The
// one-to-one chat works the same way: it is opened by attChatId(), not by the c_att of its record.
QString TestChatPageAttachments::addGroup()
{
    const QJsonObject created =
        m_f->chatRoutes.model().createGroup(attUserId(), {attPeer().objectId, attMate().objectId}, u"周末"_s);
    return created.value("info"_L1).toObject().value("objectId"_L1).toString();
}

// Loads the list, builds a page with its controller, and only then loads the messages. The
// controller gets its conversation before init(), and the store gets it as the current one before
// loadMessages(), so both already agree on the chat when its history arrives.
void TestChatPageAttachments::openChat(const QString &conversationId)
{
    ChatProvider &store = *m_f->chat;
    runTask(store.loadConversations());
    const std::optional<ConversationModel> conversation = store.getConversation(conversationId);
    QVERIFY(conversation);

    // A page on the one the navigator shows, under the overlay layers.
    m_page = std::make_unique<QQuickItem>();
    // A bare QQuickItem has no size of its own. The mask later takes its size from the page, so
    // 400 by 600 is also the area in which its buttons are laid out and clicked.
    m_page->setSize(QSizeF(400, 600));
    m_page->setParentItem(m_f->homePage());
    // Items made in C++ have no QML context. With the engine's root context set, qmlContext() and
    // qmlEngine() work for the page, and the same is done for the controller below.
    QQmlEngine::setContextForObject(m_page.get(), m_f->scene.engine()->rootContext());

    // The kit fills in the services; the file picker is replaced before the struct is moved into
    // the controller, so choosing a file goes to the fake dialog.
    ChatPageControllerServices services = m_kit->services(m_users.get());
    services.filePicker = m_picker.get();
    m_controller = std::make_unique<ChatPageController>(std::move(services));
    QQmlEngine::setContextForObject(m_controller.get(), m_f->scene.engine()->rootContext());
    m_controller->setParentItem(m_page.get());
    m_controller->setConversation(conversation);
    store.setCurrentConversation(*conversation);
    runTask(m_controller->init());
    runTask(store.loadMessages(conversationId));
}

// Builds the list anew from the endpoint's record on every call. That is why
// QTRY_COMPARE(sentContents().size(), n) works: each retry sees the frames that have come in
// since.
QList<QJsonObject> TestChatPageAttachments::sentFrames() const
{
    QList<QJsonObject> frames;
    for (const FakeWebSocketFrame &frame : m_f->endpoint.framesOfType(u"newMessage"_s))
        frames.append(frame.json().value("data"_L1).toObject());
    return frames;
}

QList<QJsonObject> TestChatPageAttachments::sentContents() const
{
    QList<QJsonObject> contents;
    for (const QJsonObject &frame : sentFrames())
        contents.append(frame.value("content"_L1).toObject());
    return contents;
}

// Recognises a thumbnail by the end of its "fileType" field: an upload of type "image_thumbnail"
// is dropped, one of type "image" is kept. An upload without that field counts as a file, because
// the empty fallback does not end in the suffix.
QList<FakeUploadRoutes::Upload> TestChatPageAttachments::fileUploads() const
{
    QList<FakeUploadRoutes::Upload> found;
    for (const auto &upload : m_kit->uploads.uploads())
        if (!upload.field(u"fileType"_s).value_or(QString()).endsWith(u"_thumbnail"_s)) found.append(upload);
    return found;
}

// Not a coroutine itself: it hands back the pending task of showMoreMenu(), so the caller can deal
// with the page or dialog the action opens before finishing it. QCoro tasks start at once, so the
// sheet is already on its way when the loop begins. The loop gives the cell about one second (100
// tries of 10 ms); if none appears, nothing is clicked and the sheet stays open.
QCoro::Task<> TestChatPageAttachments::tapMoreCell(const QString &action)
{
    auto menu = m_controller->showMoreMenu(m_controller.get());
    QQuickItem *cell = nullptr;
    for (int tries = 0; tries < 100 && !cell; ++tries) {
        cell = itemNamed(window(), u"moreCell_"_s + action);
        if (!cell) QTest::qWait(10);
    }
    if (cell) click(cell);
    return menu;
}

void TestChatPageAttachments::click(QQuickItem *item)
{
    QVERIFY(item && item->isVisible());
    // A freshly created item may still have no height, and its centre would then lie on its top
    // edge. Waiting for the layout makes the point below fall inside the item.
    QTRY_VERIFY(item->window() && item->height() > 0);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {}, centre.toPoint());
}

// Call it while the task that asked for the permission is still pending, because that task goes on
// only after the dialog is answered. It looks for the button for about two seconds and fails the
// test if no dialog came.
void TestChatPageAttachments::declinePermissionDialog()
{
    QQuickItem *cancel = nullptr;
    for (int tries = 0; tries < 200 && !cancel; ++tries) {
        cancel = itemNamed(window(), u"cancelButton"_s);
        if (!cancel) QTest::qWait(10);
    }
    QVERIFY2(cancel, "no permission dialog");
    QTest::qWait(200); // the dialog's entrance
    click(cancel);
}

// `depthBefore` must be read before the action that pushes the page; read afterwards, it would
// already count the page and the wait would run out. With a depth of 1 before, it waits up to
// about five seconds for 2 and returns pageAt(1), as indexes start at 0. Returns null when the
// depth does not become exactly one more.
QQuickItem *TestChatPageAttachments::waitForPushedPage(int depthBefore)
{
    NavigatorState *navigator = m_f->rootNavigator();
    for (int tries = 0; tries < 500 && navigator->depth() != depthBefore + 1; ++tries)
        QTest::qWait(10);
    if (navigator->depth() != depthBefore + 1) return nullptr;
    QQuickItem *page = navigator->pageAt(navigator->depth() - 1);
    // Until the page's entrance has ended: the stack takes no input before.
    for (int tries = 0; tries < 500 && navigator->stackView()->property("busy").toBool(); ++tries)
        QTest::qWait(10);
    return page;
}

// Follows the way of the record button: permission, start, wait, stop. The path is read after
// stopping, since stopping keeps the note; it stays with the recorder until the note is sent or
// cancelled.
std::optional<QString> TestChatPageAttachments::recordFor(std::chrono::milliseconds length)
{
    runTask(m_controller->recordWithPermission());
    // A refused permission leaves the controller not recording. Returning here spares the wait and
    // lets the caller's QVERIFY(path) report it.
    if (!m_controller->isRecording()) return std::nullopt;
    QTest::qWait(int(length.count()));
    runTask(m_controller->stopRecording());
    return m_kit->media.getRecordPath();
}

// Creates the conversation on the server first and then opens it, for tests whose rows differ only
// in the kind of chat.
void TestChatPageAttachments::openPeerChatOrGroup(bool group)
{
    if (group) {
        openChat(addGroup());
        return;
    }
    addPeerChat();
    openChat(attChatId());
}

void TestChatPageAttachments::theSheetShowsEightCellsInOrder_data()
{
    QTest::addColumn<bool>("group");
    QTest::newRow("one-to-one") << false;
    QTest::newRow("group") << true;
}

// Holds the sheet's task open while its cells are examined, then closes the sheet without
// choosing. The labels are compared in the order of the child items, and the positions separately,
// because the order of creation alone does not prove what is seen on the screen.
void TestChatPageAttachments::theSheetShowsEightCellsInOrder()
{
    QFETCH(bool, group);
    openPeerChatOrGroup(group);

    auto menu = m_controller->showMoreMenu(m_controller.get());
    QTRY_VERIFY(shownSheet());
    QQuickItem *sheet = shownSheet();
    // The sheet can be found before its cells have been created, so the child items are read only
    // once the first cell is there.
    QTRY_COMPARE(itemsNamed(sheet, u"moreCell_image"_s).size(), 1);
    QStringList labels;
    QStringList spoken;
    QList<QQuickItem *> cells;
    for (QQuickItem *child : sheet->childItems()) {
        // The sheet may have other children for layout and decoration; only items with this prefix
        // are cells.
        if (!child->objectName().startsWith("moreCell_"_L1)) continue;
        cells.append(child);
        labels.append(child->property("label").toString());
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(child);
        QVERIFY(accessible && accessible->role() == QAccessible::Button);
        spoken.append(accessible->text(QAccessible::Name));
    }
    QCOMPARE(labels, kAttSheetLabels);
    // What assistive technology reads: each cell a button named by its label.
    QCOMPARE(spoken, kAttSheetLabels);
    for (QQuickItem *cell : cells) {
        QCOMPARE(cell->size(), QSizeF(80, 80));
        const QList<QQuickItem *> icons = itemsNamed(cell, QString());
        QQuickItem *glyph = nullptr;
        // The class name of a type written in QML gets a generated ending such as _QMLTYPE_ and a
        // number, so only its beginning can be compared. The search for BottomSheet and
        // LocationPickerForm relies on the same rule.
        for (QQuickItem *item : icons)
            if (QByteArray(item->metaObject()->className()).startsWith("AppIcon")) glyph = item;
        QVERIFY(glyph);
        QCOMPARE(glyph->size(), QSizeF(32, 32));
        // The icon above its label.
        QQuickItem *caption = nullptr;
        // The caption is found by its text, which equals the cell's label. The cell itself is left
        // out so that it cannot pass as its own caption.
        for (QQuickItem *item : icons)
            if (item->property("text").toString() == cell->property("label").toString() && item != cell) caption = item;
        QVERIFY(caption);
        // Both points are mapped into the cell, because glyph and caption may have different
        // parents. The lower edge of the glyph must not be below the upper edge of the caption.
        QVERIFY(glyph->mapToItem(cell, QPointF(0, glyph->height())).y() <= caption->mapToItem(cell, QPointF()).y());
    }
    // Cells wrap in rows of the same height, in reading order.
    for (qsizetype i = 1; i < cells.size(); ++i) {
        const QPointF previous = cells.at(i - 1)->position();
        const QPointF current = cells.at(i)->position();
        // A cell must start a lower row or stand further right in the same one. From (0, 0) to
        // (80, 0) passes by x, and from (240, 0) to (0, 80) passes by y although x went back.
        QVERIFY(current.y() > previous.y() || (current.y() == previous.y() && current.x() > previous.x()));
    }

    // A screenshot is written only when this variable names a file, and only for the one-to-one
    // row, so the group row does not overwrite it.
    const QString shot = qEnvironmentVariable("BREVANT_ATTACHMENTS_SHOT");
    if (!shot.isEmpty() && !group) {
        QTest::qWait(400); // the sheet's entrance
        QVERIFY(m_f->scene.window()->grabWindow().save(shot));
    }
    // shownSheet() is the content inside the sheet; close() belongs to the BottomSheet around it,
    // so the search goes up the parents to that type.
    QQuickItem *route = sheet;
    while (route && !QByteArray(route->metaObject()->className()).startsWith("BottomSheet"))
        route = route->parentItem();
    QVERIFY(route);
    QMetaObject::invokeMethod(route, "close");
    // Closing without a choice also ends the menu task. If it did not, the test would hang here
    // instead of leaving a task behind.
    runTask(std::move(menu));
    QTRY_VERIFY(!shownSheet());
}

// The action runs once the sheet is gone: the picker page comes over no sheet.
void TestChatPageAttachments::aCellClosesTheSheetBeforeItsActionRuns()
{
    addPeerChat();
    openChat(attChatId());
    const int depth = m_f->rootNavigator()->depth();
    auto menu = tapMoreCell(u"location"_s);
    QQuickItem *picker = waitForPushedPage(depth);
    QVERIFY(picker);
    QVERIFY(!shownSheet());
    // Back from the picker: nothing is sent.
    CustomNavigator::of().pop();
    runTask(std::move(menu));
    // There is no signal for a frame that is not sent. The pause gives a wrongly sent one time to
    // reach the server before the list is checked.
    QTest::qWait(50);
    QVERIFY(sentFrames().isEmpty());
}

// `kinds` has one entry for each file that can be sent, so it is shorter than `names` when a path
// does not exist: three names and two kinds in the last row.
void TestChatPageAttachments::filesGoAsTheKindOfTheirExtension_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("kinds");

    QTest::newRow(".HEIC in capitals: a picture") << QStringList{u"IMG_0001.HEIC"_s} << QStringList{u"image"_s};
    QTest::newRow(".PNG in capitals: a picture") << QStringList{u"Screen.PNG"_s} << QStringList{u"image"_s};
    QTest::newRow(".m4a: music") << QStringList{u"song.m4a"_s} << QStringList{u"music"_s};
    QTest::newRow(".mkv: a video") << QStringList{u"clip.mkv"_s} << QStringList{u"video"_s};
    QTest::newRow("no extension: a file") << QStringList{u"README"_s} << QStringList{u"file"_s};
    // Files not created ("gone_…") are skipped; the others still go, in order.
    QTest::newRow("a missing path is skipped, the rest go in order")
        << QStringList{u"gone_notes.txt"_s, u"notes.txt"_s, u"cover.jpg"_s} << QStringList{u"file"_s, u"image"_s};
}

// Sends several paths in one call and matches messages, uploads and names by index, which checks
// the order as well as the kind. A quote is set beforehand to show that sending media takes it
// away.
void TestChatPageAttachments::filesGoAsTheKindOfTheirExtension()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, kinds);
    addPeerChat();
    openChat(attChatId());
    const MessageModel quoted = MessageModel::fromJson({{u"objectId"_s, u"m-quoted"_s},
                                                        {u"conversationId"_s, attChatId()},
                                                        {u"userId"_s, attPeer().objectId},
                                                        {u"createdAt"_s, u"2026-06-01T09:00:00.000Z"_s},
                                                        {u"content"_s, QJsonObject{{u"type"_s, u"text"_s}}}});
    m_controller->setQuoteTarget(quoted);

    QStringList paths;
    QStringList sentNames;
    for (const QString &name : names) {
        const QString path = m_sources.filePath(name);
        paths.append(path);
        // The path is still handed to sendFiles(), but no file is made. Since m_sources is shared
        // by the rows, such a name must be one that no other row creates.
        if (name.startsWith("gone_"_L1)) continue;
        // The file object ends with each turn of the loop, which closes it and writes its bytes to
        // disk before sendFiles() reads them.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("contents of " + name.toUtf8());
        sentNames.append(name);
    }
    runTask(m_controller->sendFiles(paths));

    // Every media send clears the quote.
    QVERIFY(!m_controller->quoteTarget());
    QTRY_COMPARE(sentContents().size(), kinds.size());
    const QList<FakeUploadRoutes::Upload> uploads = fileUploads();
    QCOMPARE(uploads.size(), kinds.size());
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        const QJsonObject content = sentContents().at(i);
        QCOMPARE(content.value("type"_L1).toString(), kinds.at(i));
        QCOMPARE(uploads.at(i).fileName, sentNames.at(i));
        QCOMPARE(uploads.at(i).field(u"fileType"_s), std::optional(kinds.at(i)));
        // Pictures are left out of this check; for the other kinds the message must carry the
        // original name, as with README, which has no extension.
        if (kinds.at(i) != "image"_L1) QCOMPARE(content.value("fileName"_L1).toString(), sentNames.at(i));
    }
    // A missing path is passed over silently: even the row with the gone file must show no snack
    // bar.
    QCOMPARE(m_snacks->messages(), QStringList());
}

void TestChatPageAttachments::aPictureChosenThroughFileGoesAsAPicture()
{
    addPeerChat();
    openChat(attChatId());
    const QString path = m_sources.filePath(u"holiday.jpg"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The content cannot be decoded as a picture, so the kind must come from the extension .jpg
    // alone.
    file.write("not really a picture");
    file.close();
    m_dialog->answers = {path};

    runTask(tapMoreCell(u"file"_s));

    QCOMPARE(m_dialog->picks.size(), 1);
    // The dialog was opened for files of any sort, yet the message below is a picture: the kind
    // follows the chosen file, not the cell that was tapped.
    QCOMPARE(m_dialog->picks.constFirst().kind, FakeOpenFileDialog::Kind::files);
    QTRY_COMPARE(sentContents().size(), 1);
    QCOMPARE(sentContents().constFirst().value("type"_L1).toString(), u"image"_s);
    QCOMPARE(fileUploads().constFirst().field(u"fileType"_s), std::optional(u"image"_s));
}

// Stops after 400 ms, which is less than one whole second, and expects sendAudioMessage() to
// refuse the note, explain why and delete it.
void TestChatPageAttachments::aRecordingUnderOneSecondIsDiscarded()
{
    addPeerChat();
    openChat(attChatId());
    const std::optional<QString> path = recordFor(400ms);
    QVERIFY(path);
    // Shows that there was a file to delete; without this, the check further down that it is gone
    // would prove nothing.
    QVERIFY(QFileInfo::exists(*path));

    runTask(m_controller->sendAudioMessage());

    QCOMPARE(m_snacks->messages(), QStringList{u"录音时长过短，请重新录制"_s});
    QVERIFY(!QFileInfo::exists(*path));
    QCOMPARE(m_kit->media.getRecordPath(), std::nullopt);
    // The length is judged before the server is involved: not even an upload slot may have been
    // requested.
    QCOMPARE(m_f->server.requestsTo(u"file/requestFileUrl"_s).size(), 0);
    QTest::qWait(50);
    QVERIFY(sentFrames().isEmpty());
}

// Follows one note through its whole way: the slot request, the upload, the message on the wire,
// the status the chat shows and the local copy that remains.
void TestChatPageAttachments::aTwoSecondNoteReachesTheServer()
{
    addPeerChat();
    openChat(attChatId());
    QStringList statuses;
    connect(m_f->chat.get(), &ChatProvider::changed, this, [this, &statuses] {
        const QList<MessageModel> held = m_f->chat->messages(attChatId());
        const QString status = held.isEmpty() ? QString() : held.constFirst().status.value_or(QString());
        // Keeps only changes of status: uploading, uploading, sent is stored as uploading, sent.
        // The chat starts without messages, so the first one held is the note.
        if (!held.isEmpty() && (statuses.isEmpty() || statuses.constLast() != status)) statuses.append(status);
    });
    int told = 0;
    m_controller->addListener([&told] { ++told; });

    const std::optional<QString> path = recordFor(2300ms);
    QVERIFY(path);
    QVERIFY(!m_controller->isRecording());
    const qint64 size = QFileInfo(*path).size();
    // Recording has notified the listeners already. Counting from zero here makes the later check
    // speak of the send alone.
    told = 0;
    runTask(m_controller->sendAudioMessage());

    // The slot request: an audio file, "m4a" in the MIME field, not for the cloud drive.
    const QList<FakeRequest> tickets = m_f->server.requestsTo(u"file/requestFileUrl"_s);
    QCOMPARE(tickets.size(), 1);
    const QJsonObject ticket = tickets.constFirst().json().toObject();
    QCOMPARE(ticket.value("fileType"_L1).toString(), u"audio"_s);
    QCOMPARE(ticket.value("mimeType"_L1).toString(), u"m4a"_s);
    // The default of true makes an absent key fail: the request has to say false explicitly.
    QCOMPARE(ticket.value("isCloudDrive"_L1).toBool(true), false);

    const QList<FakeUploadRoutes::Upload> uploads = fileUploads();
    QCOMPARE(uploads.size(), 1);
    const QRegularExpressionMatch named = QRegularExpression(u"^audio_(\\d{13})\\.m4a$"_s).match(uploads[0].fileName);
    QVERIFY2(named.hasMatch(), qPrintable(uploads[0].fileName));
    QCOMPARE(uploads[0].field(u"fileType"_s), std::optional(u"audio"_s));
    // 2300 ms count as 2 whole seconds. The upload form carries them as the text "2", the message
    // below as the number 2.
    QCOMPARE(uploads[0].field(u"duration"_s), std::optional(u"2"_s));
    QCOMPARE(uploads[0].fileSize, size);

    QTRY_COMPARE(sentContents().size(), 1);
    const QJsonObject content = sentContents().constFirst();
    QCOMPARE(content.value("type"_L1).toString(), u"audio"_s);
    // The message drops the prefix of the uploaded name: audio_1234567890123.m4a goes up, and the
    // message says 1234567890123.m4a. Taking the digits from the match ties the two names
    // together.
    QCOMPARE(content.value("fileName"_L1).toString(), named.captured(1) + u".m4a"_s);
    QCOMPARE(content.value("duration"_L1).toInt(), 2);
    QCOMPARE(content.value("fileSize"_L1).toInteger(), size);
    QCOMPARE(content.value("url"_L1).toString(), uploads[0].storedKey);
    // "path" is where the copy lies on this machine. The stored message has it, as checked below,
    // but the frame must not.
    QVERIFY(!content.contains("path"_L1));
    // Shown while it went up, then confirmed.
    QVERIFY2(statuses.contains(u"uploading"_s), qPrintable(statuses.join(u',')));
    QTRY_COMPARE(m_f->chat->messages(attChatId()).constFirst().status, u"sent"_s);
    // The local copy waits where downloads of the stored file look.
    const QString cached = m_f->chat->messages(attChatId()).constFirst().content.value("path"_L1).toString();
    QCOMPARE(cached, m_kit->files.generateLocalPath(CacheFileType::audio, uploads[0].storedKey));
    QVERIFY(QFileInfo(cached).isFile());
    // The recorder is ready for the next note, and the screen was told.
    QCOMPARE(m_kit->media.getRecordPath(), std::nullopt);
    QVERIFY(told > 0);
    QCOMPARE(m_snacks->messages(), QStringList());
}

// The record button asks first and, refused, does nothing more; the start
// itself asks again and, refused, says why and closes the mask.
void TestChatPageAttachments::aRefusedMicrophoneRecordsAndSendsNothing()
{
    // Refuses the microphone twice, once for the button and once for the start, and records each
    // state the listeners see to tell the two apart.
    addPeerChat();
    openChat(attChatId());
    m_kit->system->statuses[Permission::microphone] = PermissionStatus::permanentlyDenied;
    QList<bool> recordingStates;
    m_controller->addListener([this, &recordingStates] { recordingStates.append(m_controller->isRecording()); });

    auto button = m_controller->recordWithPermission();
    declinePermissionDialog();
    runTask(std::move(button));
    // The refused button must not have notified anybody, so the mask does not even flash up.
    QCOMPARE(recordingStates, QList<bool>());
    QCOMPARE(m_snacks->messages(), QStringList());

    // Shows the mask before the permission is known. This is the `true` in the list below; the
    // refused start then adds the `false` that closes it.
    m_controller->showRecordingMaskImmediately();
    auto start = m_controller->startRecording();
    declinePermissionDialog();
    runTask(std::move(start));
    QCOMPARE(recordingStates, (QList<bool>{true, false}));
    QCOMPARE(m_snacks->messages(), QStringList{u"需要麦克风权限才能录音"_s});
    QCOMPARE(m_kit->media.getRecordPath(), std::nullopt);
    QTest::qWait(50);
    QVERIFY(sentFrames().isEmpty());
    QVERIFY(m_kit->uploads.uploads().isEmpty());
}

// Uploads the recorded bytes once by hand, then sends the same note through the controller. The
// server already holds that content, so the message must point to the stored file with no second
// upload.
void TestChatPageAttachments::aNoteTheServerHoldsGoesWithoutUpload()
{
    addPeerChat();
    openChat(attChatId());
    const std::optional<QString> path = recordFor(1300ms);
    QVERIFY(path);
    // The same file went up before, from elsewhere.
    const QJsonObject ticket =
        runTask(m_kit->fileApi.requestFileUrl(UploadData::fromFile(*path), u"audio"_s, false, u"m4a"_s));
    const std::optional<QJsonObject> stored =
        runTask(m_kit->fileApi.uploadFile(1, UploadData::fromFile(*path), ticket.value("fileHash"_L1).toString(),
                                          u"earlier.m4a"_s, u"audio"_s, false, std::nullopt, ticket));
    QVERIFY(stored);
    // The upload made by hand is in the list too, so the later check compares with this count and
    // not with zero.
    const qsizetype uploadsBefore = m_kit->uploads.uploads().size();
    bool uploadingShown = false;
    connect(m_f->chat.get(), &ChatProvider::changed, this, [this, &uploadingShown] {
        for (const MessageModel &message : m_f->chat->messages(attChatId()))
            uploadingShown = uploadingShown || message.status == "uploading"_L1;
    });

    runTask(m_controller->sendAudioMessage());

    QCOMPARE(m_kit->uploads.uploads().size(), uploadsBefore);
    QVERIFY(!uploadingShown);
    QTRY_COMPARE(sentContents().size(), 1);
    const QString url = stored->value("url"_L1).toString();
    QCOMPARE(sentContents().constFirst().value("url"_L1).toString(), url);
    // 1300 ms count as 1 whole second: the duration belongs to the new note and is sent although
    // nothing is uploaded.
    QCOMPARE(sentContents().constFirst().value("duration"_L1).toInt(), 1);
    const QString cached = m_f->chat->messages(attChatId()).constFirst().content.value("path"_L1).toString();
    // The copy lies under the name made from the stored url, the same place as after a real
    // upload, so playing the note finds it either way.
    QCOMPARE(cached, m_kit->files.generateLocalPath(CacheFileType::audio, url));
    QCOMPARE(m_kit->media.getRecordPath(), std::nullopt);
}

void TestChatPageAttachments::locations_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QJsonObject>("expected");

    const QJsonObject point{{u"type"_s, u"location"_s}, {u"lat"_s, 39.9042}, {u"lng"_s, 116.4074}};
    // An address of blanks counts as none: the keys "name" and "address" must be absent, not
    // present and empty.
    QTest::newRow("without name and address: the coordinates only") << true << QString() << u"  "_s << point;
    QJsonObject named = point;
    named.insert(u"name"_s, u"天安门"_s);
    named.insert(u"address"_s, u"北京市东城区"_s);
    QTest::newRow("with name and address") << true << u"天安门"_s << u"北京市东城区"_s << named;
    QTest::newRow("back from the picker: nothing") << false << QString() << QString() << QJsonObject();
}

// Fills in the real picker form through its properties and sends with its button, or goes back
// without sending. The menu task stays pending in the meantime, because it waits for the page's
// result.
void TestChatPageAttachments::locations()
{
    QFETCH(bool, confirmed);
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QJsonObject, expected);
    addPeerChat();
    openChat(attChatId());

    const int depth = m_f->rootNavigator()->depth();
    auto menu = tapMoreCell(u"location"_s);
    QQuickItem *picker = waitForPushedPage(depth);
    QObject *form = nullptr;
    for (QObject *child : picker->findChildren<QObject *>())
        if (QByteArray(child->metaObject()->className()).startsWith("LocationPickerForm")) form = child;
    QVERIFY(form);
    QQuickItem *send = itemNamed(picker, u"sendLocationButton"_s);
    QVERIFY(send);
    if (confirmed) {
        // Nothing to send before both coordinates are right.
        form->setProperty("latitudeText", u"91"_s);
        form->setProperty("longitudeText", u"116.4074"_s);
        QVERIFY(!form->property("valid").toBool());
        // Latitude ends at 90, so 91 made the form invalid. The blanks around the new value must
        // be ignored: " 39.9042 " has to arrive as the number 39.9042. The longitude is still set
        // from before.
        form->setProperty("latitudeText", u" 39.9042 "_s);
        form->setProperty("name", name);
        form->setProperty("address", address);
        QVERIFY(form->property("valid").toBool());
        click(itemNamed(send, u"bottomActionButton"_s));
        // The button closes the page itself; the depth falls back to its old value without a pop()
        // from the test.
        QTRY_COMPARE(m_f->rootNavigator()->depth(), depth);
    } else {
        CustomNavigator::of().pop();
    }
    runTask(std::move(menu));

    if (!confirmed) {
        QTest::qWait(50);
        QVERIFY(sentFrames().isEmpty());
        return;
    }
    QTRY_COMPARE(sentContents().size(), 1);
    // Compares the whole object, so an unexpected extra key fails as much as a wrong coordinate.
    QCOMPARE(sentContents().constFirst(), expected);
    QCOMPARE(sentFrames().constFirst().value("toUserId"_L1).toString(), attPeer().objectId);
}

// The picker lists the contacts; the cards it leads to hold the public
// record only, also of users that came with their credentials.
void TestChatPageAttachments::contactCardsCarryNoCredentials()
{
    addPeerChat();
    openChat(attChatId());
    // Opens the picker and returns it together with the menu task, which must be finished with
    // runTask() after the page has closed. The depth is read anew on each call, with the navigator
    // back on the chat.
    const auto pickContacts = [this] {
        const int depth = m_f->rootNavigator()->depth();
        auto menu = tapMoreCell(u"contactCard"_s);
        return std::pair(std::move(menu), waitForPushedPage(depth));
    };

    // No contacts yet.
    {
        auto [menu, picker] = pickContacts();
        QVERIFY(picker);
        // The picker allows one contact only, which is why the two cards further down are returned
        // as the page's result instead of being tapped.
        QCOMPARE(picker->property("multiSelect").toBool(), false);
        QVERIFY(accessibleEntries(m_f->scene.window()).join(u'\n').contains(u"选择联系人"_s));
        QQuickItem *empty = itemNamed(picker, u"contactEmptyState"_s);
        QVERIFY(empty && empty->isVisible());
        QVERIFY(accessibleEntries(m_f->scene.window()).join(u'\n').contains(u"暂无联系人"_s));
        CustomNavigator::of().pop();
        runTask(std::move(menu));
    }
    QVERIFY(sentFrames().isEmpty());

    // Adds credentials to the user inside a contact record. The secret values contain the word
    // "secret", so the search through the sent bytes finds them under whatever key they might
    // hide; "keyVersion" has a plain value and is caught by the check of the keys.
    const auto withCredentials = [](QJsonObject record) {
        QJsonObject user = record.value("user"_L1).toObject();
        user.insert(u"token"_s, u"secret-token"_s);
        user.insert(u"aesKey"_s, u"secret-aes"_s);
        user.insert(u"hmacKey"_s, u"secret-hmac"_s);
        user.insert(u"keyVersion"_s, u"3"_s);
        record.insert(u"user"_s, user);
        return record;
    };
    m_f->contactRoutes.addContact(withCredentials(FakeContactRoutes::contactRecord(
        u"ct-1"_s, attPeer().objectId, attPeer().nickname, u"2026-06-01T09:00:00Z"_s)));
    m_f->contactRoutes.addContact(withCredentials(FakeContactRoutes::contactRecord(
        u"ct-2"_s, attMate().objectId, attMate().nickname, u"2026-06-01T09:01:00Z"_s)));
    runTask(m_f->contacts->loadAllContacts());
    QCOMPARE(m_f->contacts->contacts().size(), 2);

    // A tap on a contact sends its card.
    {
        auto [menu, picker] = pickContacts();
        QTRY_VERIFY(itemNamed(picker, u"contactRow_"_s + attMate().objectId));
        QVERIFY(itemNamed(picker, u"contactRow_"_s + attPeer().objectId));
        // The list follows the store row by row while it is open.
        auto *rows = picker->findChild<QAbstractItemModel *>();
        QVERIFY(rows);
        // Checks the model's signals and indexes on every change and aborts the test at the first
        // contradiction.
        QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
        m_f->contactRoutes.addContact(
            FakeContactRoutes::contactRecord(u"ct-3"_s, u"u-att-lucy"_s, u"露西"_s, u"2026-06-01T09:02:00Z"_s));
        runTask(m_f->contacts->loadAllContacts());
        QTRY_VERIFY(itemNamed(picker, u"contactRow_u-att-lucy"_s));
        // Loading three contacts where two were known must add one row. A reset would also show
        // the new contact, but it would rebuild the whole list under the user.
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(reset.size(), 0);
        click(itemNamed(picker, u"contactRow_"_s + attMate().objectId));
        runTask(std::move(menu));
    }
    QTRY_COMPARE(sentContents().size(), 1);

    // Two users chosen: two cards, in order.
    {
        auto [menu, picker] = pickContacts();
        // These users carry credentials themselves, so the test also covers a result that brings
        // them straight into the controller, past the contact store.
        QVariantList chosen;
        for (const auto &account : {attPeer(), attMate()})
            chosen.append(QVariant::fromValue(UserModel::fromJson({{u"objectId"_s, account.objectId},
                                                                   {u"nickname"_s, account.nickname},
                                                                   {u"avatar"_s, u"avatar/a.png"_s},
                                                                   {u"token"_s, u"secret-token"_s},
                                                                   {u"aesKey"_s, u"secret-aes"_s},
                                                                   {u"hmacKey"_s, u"secret-hmac"_s},
                                                                   {u"keyVersion"_s, u"3"_s}})));
        CustomNavigator::of().pop(chosen);
        runTask(std::move(menu));
    }
    QTRY_COMPARE(sentContents().size(), 3);
    // The first card comes from the tapped contact, the mate; the other two come from the list,
    // the peer before the mate.
    const QStringList expectedIds{attMate().objectId, attPeer().objectId, attMate().objectId};
    for (qsizetype i = 0; i < 3; ++i) {
        const QJsonObject content = sentContents().at(i);
        QCOMPARE(content.value("type"_L1).toString(), u"user"_s);
        const QJsonObject card = content.value("user"_L1).toObject();
        QCOMPARE(card.value("objectId"_L1).toString(), expectedIds.at(i));
        for (const QString &key : kAttCredentialKeys)
            QVERIFY2(!card.contains(key), qPrintable(key));
        const QByteArray wire = QJsonDocument(content).toJson();
        QVERIFY(!wire.contains("secret"));
    }
    QCOMPARE(m_snacks->messages(), QStringList());
}

// `engineFailure` is the error the recording engine reports, and an empty text means it succeeds.
// The permissions are kept as int and turned back into PermissionStatus in the test.
void TestChatPageAttachments::singleCalls_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<int>("microphone");
    QTest::addColumn<int>("camera");
    QTest::addColumn<QString>("engineFailure");
    QTest::addColumn<bool>("callRuns");
    QTest::addColumn<QStringList>("snacks");

    const int granted = int(PermissionStatus::granted);
    const int refused = int(PermissionStatus::permanentlyDenied);
    // The camera is refused on purpose: a voice call must neither need it nor ask for it.
    QTest::newRow("voice, allowed: the call runs")
        << u"voiceCall"_s << granted << refused << QString() << true << QStringList();
    QTest::newRow("voice without the microphone: the session is released")
        << u"voiceCall"_s << refused << granted << QString() << false << QStringList();
    QTest::newRow("video without the camera: the session is released")
        << u"videoCall"_s << granted << refused << QString() << false << QStringList();
    QTest::newRow("the engine fails: released and reported")
        << u"videoCall"_s << granted << granted << u"网络异常"_s << false << QStringList{u"发起通话失败: 网络异常"_s};
}

// Each row locks a session for the peer before permissions and engine decide. Afterwards it either
// belongs to a running call or has been cancelled under the same id, so that a failed attempt does
// not block the next call.
void TestChatPageAttachments::singleCalls()
{
    QFETCH(QString, cell);
    QFETCH(int, microphone);
    QFETCH(int, camera);
    QFETCH(QString, engineFailure);
    QFETCH(bool, callRuns);
    QFETCH(QStringList, snacks);
    addPeerChat();
    openChat(attChatId());
    m_kit->system->statuses[Permission::microphone] = PermissionStatus(microphone);
    m_kit->system->statuses[Permission::camera] = PermissionStatus(camera);
    if (!engineFailure.isEmpty()) m_calls->startFailure = engineFailure;
    QList<std::optional<CallSession>> sessions;
    connect(m_calls, &CallStateProvider::sessionStream, this,
            [&sessions](const std::optional<CallSession> &session) { sessions.append(session); });

    auto menu = tapMoreCell(cell);
    const bool video = cell == "videoCall"_L1;
    // A dialog is expected only if a permission this call needs is lacking. For a voice call with
    // the camera refused none comes, and waiting for one would fail the test.
    if (microphone != int(PermissionStatus::granted) || (video && camera != int(PermissionStatus::granted)))
        declinePermissionDialog();
    runTask(std::move(menu));

    // A session was locked for the peer, of the cell's kind.
    QVERIFY(!sessions.isEmpty() && sessions.constFirst());
    const CallSession locked = *sessions.constFirst();
    QCOMPARE(locked.calleeId, attPeer().objectId);
    QCOMPARE(locked.conversationId, std::optional(attChatId()));
    QCOMPARE(int(locked.callType), int(video ? CallType::video : CallType::voice));
    // A failing engine still counts one start, because it was asked; a refused permission ends the
    // attempt before that, with none.
    QCOMPARE(m_calls->startedCalls.size(), callRuns || !engineFailure.isEmpty() ? 1 : 0);
    if (callRuns) {
        QCOMPARE(m_calls->startedCalls.constFirst().sessionId, locked.sessionId);
        QCOMPARE(m_calls->startedCalls.constFirst().conversationId, attChatId());
        QVERIFY(m_calls->currentSession());
        QVERIFY(m_calls->cancelledSessions.isEmpty());
    } else {
        QCOMPARE(m_calls->cancelledSessions, QStringList{locked.sessionId});
        QVERIFY(!m_calls->currentSession());
        // Listeners must be told of the release as well: the last value of the stream is an empty
        // session.
        QCOMPARE(sessions.constLast(), std::nullopt);
    }
    QCOMPARE(m_snacks->messages(), snacks);
}

void TestChatPageAttachments::noCallWhileAnotherRuns_data()
{
    QTest::addColumn<bool>("group");
    QTest::newRow("one-to-one") << false;
    QTest::newRow("group: not even the member picker") << true;
}

// Sets up an accepted call from the mate, then taps the video cell. The running session must stay
// as it is, and the attempt must leave no trace in sessions, calls, pages or snack bars.
void TestChatPageAttachments::noCallWhileAnotherRuns()
{
    QFETCH(bool, group);
    openPeerChatOrGroup(group);
    QVERIFY(m_calls->createSessionFromPendingCall({.callType = CallType::voice,
                                                   .calleeId = attUserId(),
                                                   .callerId = attMate().objectId,
                                                   .callerName = attMate().nickname,
                                                   .createdAt = QDateTime::currentDateTimeUtc(),
                                                   .sessionId = u"call_ringing"_s}));
    // A call runs once it is connected.
    runTask(m_calls->acceptCall());
    QVERIFY(m_calls->isInCall());
    // Created after the call was accepted, so it counts only what the tap causes.
    QSignalSpy sessions(m_calls, &CallStateProvider::sessionStream);
    const int depth = m_f->rootNavigator()->depth();

    auto menu = tapMoreCell(u"videoCall"_s);
    QTest::qWait(300);
    const int depthDuring = m_f->rootNavigator()->depth();
    // If a member picker did open, it is popped so that the menu task can end. The comparison with
    // `depthDuring` then reports the fault, where a waiting page would have hung the test.
    if (depthDuring > depth) CustomNavigator::of().pop();
    runTask(std::move(menu));

    QCOMPARE(depthDuring, depth);
    QCOMPARE(sessions.size(), 0);
    QCOMPARE(m_calls->currentSession()->sessionId, u"call_ringing"_s);
    QVERIFY(m_calls->startedCalls.isEmpty());
    QVERIFY(m_calls->groupCalls.isEmpty());
    QVERIFY(m_calls->cancelledSessions.isEmpty());
    QCOMPARE(m_snacks->messages(), QStringList());
}

void TestChatPageAttachments::groupCalls_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("invited");

    QTest::newRow("back from the picker: no call") << u"voiceCall"_s << u"back"_s << QStringList();
    QTest::newRow("nobody picked: no call") << u"voiceCall"_s << u"none"_s << QStringList();
    QTest::newRow("two picked: a video call with both")
        << u"videoCall"_s << u"both"_s << QStringList{attPeer().objectId, attMate().objectId};
}

// Answers the member picker in three ways and looks at the group call that follows. Going back
// returns no result, while "none" returns an empty list; both must end without a call.
void TestChatPageAttachments::groupCalls()
{
    QFETCH(QString, cell);
    QFETCH(QString, answer);
    QFETCH(QStringList, invited);
    const QString group = addGroup();
    openChat(group);

    const int depth = m_f->rootNavigator()->depth();
    auto menu = tapMoreCell(cell);
    QQuickItem *picker = waitForPushedPage(depth);
    QVERIFY(picker);
    QCOMPARE(picker->property("title").toString(), u"选择成员"_s);
    QCOMPARE(picker->property("emptyText").toString(), u"暂无成员"_s);
    // The members without the user.
    QStringList offered;
    for (const QVariant &member : picker->property("members").toList())
        offered.append(member.value<UserModel>().objectId);
    // The order of the members is not part of the check, so both sides are compared sorted; the
    // invited ids below are treated the same way.
    offered.sort();
    QCOMPARE(offered, (QStringList{attMate().objectId, attPeer().objectId}));

    if (answer == "back"_L1) {
        CustomNavigator::of().pop();
    } else {
        QVariantList chosen;
        if (answer == "both"_L1)
            for (const UserModel &member : m_controller->groupMembers())
                if (invited.contains(member.objectId)) chosen.append(QVariant::fromValue(member));
        CustomNavigator::of().pop(chosen);
    }
    runTask(std::move(menu));

    if (invited.isEmpty()) {
        QVERIFY(m_calls->groupCalls.isEmpty());
    } else {
        QCOMPARE(m_calls->groupCalls.size(), 1);
        const RecordingCallStateProvider::GroupCall &call = m_calls->groupCalls.constFirst();
        QCOMPARE(call.conversationId, group);
        QCOMPARE(int(call.callType), int(CallType::video));
        QStringList ids = call.userIds;
        ids.sort();
        QStringList expected = invited;
        expected.sort();
        QCOMPARE(ids, expected);
    }
    // A group call does not use the session that a one-to-one call locks, even when it was
    // started.
    QVERIFY(!m_calls->currentSession());
    QCOMPARE(m_snacks->messages(), QStringList());
}

// A file is hashed, copied and uploaded from disk piece by piece: sending a
// 2 GiB file (sparse, so the disk holds little of it) leaves the resident
// memory of the process, fake server included, within 100 MB of where it was.
void TestChatPageAttachments::aTwoGigabyteFileStaysOutOfMemory()
{
    // 2147483648 bytes, one more than a signed 32-bit number can hold, so a size passed through
    // int anywhere would show. The conversion to qint64 comes before the shift for the same
    // reason.
    constexpr qint64 kSize = qint64(2) << 30;
    constexpr qint64 kAllowedGrowthKiB = 100 * 1024;
    addPeerChat();
    openChat(attChatId());
    const QString path = m_sources.filePath(u"disk-image"_s);
    {
        // The block closes the file before it is sent. resize() sets the length without writing
        // data, which keeps the file sparse.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(kSize));
    }
    // The memory in use now is the baseline. Resetting the peak afterwards makes VmHWM cover the
    // send alone, not an earlier high point of the process.
    const qint64 residentBefore = ProcessMemory::statusKiB("VmRSS");
    QVERIFY(residentBefore > 0);
    QVERIFY(ProcessMemory::resetPeakResident());

    runTask(m_controller->sendFiles({path}));
    // Hashing, copying and uploading 2 GiB can take far longer than the usual five seconds of
    // QTRY_COMPARE.
    QTRY_COMPARE_WITH_TIMEOUT(sentContents().size(), 1, 60'000);

    // The highest value during the send, not the current one: a buffer holding the whole file
    // would count even if it had been freed by now.
    const qint64 peak = ProcessMemory::statusKiB("VmHWM");
#ifndef __SANITIZE_ADDRESS__
    QVERIFY2(peak - residentBefore < kAllowedGrowthKiB,
             qPrintable(u"resident before %1 KiB, peak %2 KiB"_s.arg(residentBefore).arg(peak)));
#else
    // The sanitizer's quarantine keeps freed buffers resident: the figure says nothing there.
    Q_UNUSED(kAllowedGrowthKiB)
#endif
    QCOMPARE(fileUploads().size(), 1);
    QCOMPARE(fileUploads().constFirst().fileSize, kSize);
    QCOMPARE(sentContents().constFirst().value("type"_L1).toString(), u"file"_s);
    QCOMPARE(sentContents().constFirst().value("fileSize"_L1).toInteger(), kSize);
    qInfo("resident before %lld KiB, peak during the send %lld KiB", residentBefore, peak);
}

QQuickItem *TestChatPageAttachments::showMask()
{
    QQmlComponent component(m_f->scene.engine(), QUrl(u"qrc:/Brevant/features/chat/ChatPageRecordingMask.qml"_s));
    // The controller is passed as an initial property so that it is set before the mask's bindings
    // are first evaluated; set afterwards, they would start with no controller.
    m_mask.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
        {{u"controller"_s, QVariant::fromValue(static_cast<QObject *>(m_controller.get()))}})));
    if (!m_mask) {
        qWarning() << component.errorString();
        return nullptr;
    }
    m_mask->setParentItem(m_page.get());
    m_mask->setSize(m_page->size());
    // Lifts the page above its siblings on the home page, so that clicks on the mask's buttons
    // reach the mask.
    m_page->setZ(100);
    return m_mask.get();
}

// Emits the timer's signal directly, so an hour on the mask costs no waiting. The name of the
// timer in the QML file must stay durationTimer for this to work.
void TestChatPageAttachments::tickMask(QQuickItem *mask)
{
    QObject *timer = mask->findChild<QObject *>(u"durationTimer"_s);
    QVERIFY(timer);
    QMetaObject::invokeMethod(timer, "triggered");
}

// Minutes and seconds with two digits at least: 61 ticks are 1 minute and 1 second, and 6000 ticks
// are 6000 / 60 = 100 minutes, where the minutes take a third digit.
void TestChatPageAttachments::theMaskCountsItsOwnTime_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("shown");

    QTest::newRow("at once") << 0 << u"00:00"_s;
    QTest::newRow("59 s") << 59 << u"00:59"_s;
    QTest::newRow("a minute") << 60 << u"01:00"_s;
    QTest::newRow("61 s") << 61 << u"01:01"_s;
    QTest::newRow("100 minutes: not capped") << 6000 << u"100:00"_s;
}

void TestChatPageAttachments::theMaskCountsItsOwnTime()
{
    QFETCH(int, ticks);
    QFETCH(QString, shown);
    addPeerChat();
    openChat(attChatId());
    // The button shows the mask before the recorder runs; the mask counts from then.
    m_controller->showRecordingMaskImmediately();
    QQuickItem *mask = showMask();
    QVERIFY(mask);
    QQuickItem *time = itemNamed(mask, u"recordingTime"_s);
    QVERIFY(time);
    for (int i = 0; i < ticks; ++i)
        tickMask(mask);
    QCOMPARE(time->property("text").toString(), shown);
    QVERIFY(mask->findChild<QObject *>(u"durationTimer"_s)->property("running").toBool());
    // One row is enough for the picture of the mask, which is written to the temporary directory.
    if (ticks == 61) {
        // Icons are painted on the frames after they appear.
        QTest::qWait(200);
        const QString shots = QDir::temp().filePath(u"brevant-chat-screens"_s);
        QDir().mkpath(shots);
        QVERIFY(m_f->scene.window()->grabWindow().save(QDir(shots).filePath(u"recording-mask.png"_s)));
    }
    runTask(m_controller->stopRecording());
}

// Uses the mask's own button on a real recording of more than one second, so the note disappears
// because it was cancelled and not because it was too short.
void TestChatPageAttachments::cancellingOnTheMaskDiscardsTheNote()
{
    addPeerChat();
    openChat(attChatId());
    runTask(m_controller->recordWithPermission());
    QVERIFY(m_controller->isRecording());
    QQuickItem *mask = showMask();
    QVERIFY(mask);
    QTest::qWait(1300);
    // Read before the click, because cancelling makes the recorder forget the path and the file
    // could no longer be looked for.
    const std::optional<QString> path = m_kit->media.getRecordPath();
    QVERIFY(path && QFileInfo::exists(*path));
    QList<bool> recordingStates;
    // Added after the recording began, so the first state in the list is the first one the cancel
    // button causes.
    m_controller->addListener([this, &recordingStates] { recordingStates.append(m_controller->isRecording()); });

    click(itemNamed(mask, u"cancelRecordingButton"_s));

    // Stopped first (the screen takes the mask away), then the note is thrown away.
    QTRY_VERIFY(!QFileInfo::exists(*path));
    QVERIFY(!recordingStates.isEmpty());
    QCOMPARE(recordingStates.constFirst(), false);
    QVERIFY(!m_controller->isRecording());
    QCOMPARE(m_kit->media.getRecordPath(), std::nullopt);
    QTest::qWait(100);
    QVERIFY(sentFrames().isEmpty());
    QCOMPARE(m_f->server.requestsTo(u"file/requestFileUrl"_s).size(), 0);
    QCOMPARE(m_snacks->messages(), QStringList());
}

void TestChatPageAttachments::theMaskStopsCountingWhenRecordingEnds()
{
    addPeerChat();
    openChat(attChatId());
    runTask(m_controller->recordWithPermission());
    QQuickItem *mask = showMask();
    QVERIFY(mask);
    QObject *timer = mask->findChild<QObject *>(u"durationTimer"_s);
    QVERIFY(timer->property("running").toBool());
    // The input bar's stop, not the mask's.
    runTask(m_controller->stopRecording());
    // Checked at once, without retries: the timer hangs on the controller's state and must have
    // stopped by the time stopRecording() has finished.
    QVERIFY(!timer->property("running").toBool());
    // Stopping keeps the note for sending; this throws it away so that no recording is left
    // behind.
    runTask(m_controller->cancelRecording());
}

BREVANT_TEST_MAIN(TestChatPageAttachments)
#include "tst_chat_page_attachments.moc"
