/*
 * Sets up the chat page's controller and its external-content object in a small QML scene, then
 * checks what ends up in the text field, the uploads, the sent frames and the snack messages. A
 * page test first seeds a conversation in the fake server, then calls openChat(), which builds the
 * objects and loads the messages, and only then acts through key events, clicks or direct calls.
 * Coroutines that stop at a question are started with a completion flag so that the test can
 * answer the dialog meanwhile; those expected to end unaided go through runTask(). The objects
 * under test use services held by the test class, so teardown runs from the page back to the
 * server routes.
 */
#include "chat_page_fixture.h"
#include "core/api/file_api.h"
#include "core/navigation/custom_navigator.h"
#include "core/services/file_manager.h"
#include "core/services/media_service.h"
#include "core/services/screenshot_service.h"
#include "core/services/thumbnail_service.h"
#include "core/utils/conversation_ids.h"
#include "core/utils/storage_service.h"
#include "fake_chat_routes.h"
#include "fake_file_revealer.h"
#include "fake_file_routes.h"
#include "fake_region_capture.h"
#include "fake_upload_routes.h"
#include "features/chat/audio_recorder_service.h"
#include "platform/platform_voice_recorder.h"
#include "features/chat/chat_page_emoji_catalog.h"
#include "features/chat/chat_page_emoji_recents.h"
#include "features/chat/chat_page_external_content.h"
#include "features/chat/forward_selection_controller.h"
#include "features/chat/media_message_service.h"
#include "features/chat/reversed_list_scroll.h"
#include "core/navigation/navigator_state.h"
#include "navigator_scene.h"
#include "quick_item_lookup.h"
#include "session_fixture.h"
#include "sound_files.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QAccessible>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QMimeData>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// The other member of the single chat. The nickname is the same text as kExtConversationName, and
// the mention test expects it after the "@".
FakeUserRoutes::Account extPeer()
{
    return {.objectId = u"u-ext-peer"_s, .account = u"extpeer"_s, .password = u"Pass-2024"_s, .nickname = u"韩梅梅"_s};
}

FakeUserRoutes::Account extMate()
{
    return {.objectId = u"u-ext-mate"_s, .account = u"extmate"_s, .password = u"Pass-2024"_s, .nickname = u"林涛"_s};
}

QString extUserId()
{
    return SessionFixture::liLei().objectId;
}

// The seeded record, the frames delivered by the peer and the look-ups in the store must all agree
// on this id, so tests take it from here instead of spelling it out.
QString extChatId()
{
    return getSingleConversationInfoId(extPeer().objectId, extUserId());
}

const auto kExtConversationName = u"韩梅梅"_s;
// Base time of the seeded conversation; addPeerChat() places message i exactly i minutes after it.
const QDateTime kExtTime = QDateTime::fromString(u"2026-05-01T08:00:00Z"_s, Qt::ISODate);

// Encodes a 6 by 4 picture in memory. The bytes are the same on every call and are PNG even where
// a test stores them under a .jpg name. Two such files in one test would have equal contents,
// which matters to the server's check for files it already holds.
QByteArray extPngBytes()
{
    QImage image(6, 4, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The scene of the chat page as the chat screen lays it out: the list, the
// new-messages button over it, the multi-select bar and the input, whose
// key presses reach the content before the input handles them.
constexpr const char *kExtScene = R"(
import QtQuick
import QtQuick.Controls
import Brevant
Item {
    id: page
    width: 400; height: 600
    required property QtObject controller
    required property QtObject content
    property alias list: list
    property alias field: field
    property alias scrollButton: scrollButton
    property alias actionBar: actionBar
    ListView {
        id: list
        width: parent.width; height: 496
        verticalLayoutDirection: ListView.BottomToTop
        model: page.controller.messageRows
        delegate: Text { width: ListView.view.width; height: 40; text: model.text }
    }
    ChatPageScrollButton {
        id: scrollButton
        controller: page.controller
        anchors.right: list.right
        anchors.bottom: list.bottom
    }
    MultiSelectActionBar {
        id: actionBar
        controller: page.controller
        y: 496; width: parent.width
        visible: page.controller.isMultiSelectMode
    }
    // Its key presses reach the content's handler through the content itself.
    TextArea {
        id: field
        y: 560; width: parent.width; height: 40
    }
}
)";
} // namespace

// What reaches the open conversation from outside its input, against the
// fake server over real sockets: pasted files and pictures, drops, the
// screenshot, the emoji sheet, text and mentions from the message views; and
// the new-messages button and the multi-select bar.
class TestChatPageExternalContent : public QObject, private ChatPageFixture
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once, but init() and cleanup() around each test function and
    // around each data row, so a row starts with a new session, an empty clipboard and no recent
    // emoji.
    void initTestCase();
    void init();
    void cleanup();

    void pasteOffersWhatTheClipboardHolds_data();
    void pasteOffersWhatTheClipboardHolds();
    void plainTextPastesIntoTheInputWithoutQuestion();
    void aCancelledQuestionSendsNothing();
    void arrowRightRepeatsTheLastCharacter_data();
    void arrowRightRepeatsTheLastCharacter();
    void aDropOffersItsLocalFiles();
    void droppedFilesFromTheListAreOfferedOnce();
    void screenshotOutcomes_data();
    void screenshotOutcomes();
    void aSecondScreenshotWaitsForTheFirst();
    void emojiGoesBeforeTheSelection_data();
    void emojiGoesBeforeTheSelection();
    void theEmojiSheetLayout();
    void recentEmoji();
    void recentEmojiSurviveARestart();
    void theEmojiCatalog();
    void pastedTextFromAMessage_data();
    void pastedTextFromAMessage();
    void mentionFromAnAvatar();
    void theNewMessagesButton();
    void theMultiSelectBar();

private:
    void addPeerChat(int messages = 0);
    QString addGroup();
    void openChat(const QString &conversationId);
    QQuickWindow *sceneWindow() const { return m_f->scene.window(); }
    // Reads the alias the scene declares on its root item, so it works only after openChat() has
    // created m_page.
    QQuickItem *scrollButton() const { return qvariant_cast<QQuickItem *>(m_page->property("scrollButton")); }
    QQuickItem *actionBar() const { return qvariant_cast<QQuickItem *>(m_page->property("actionBar")); }
    void click(QQuickItem *item);
    // The send-files question shown now: its text; answers it.
    QString answerSendFiles(bool send);
    // With no bytes given, the contents are derived from the name.
    QString makeFile(const QString &name, QByteArray bytes = {});
    // The uploaded files' names, thumbnails left out.
    QStringList uploadedNames() const;
    QList<QJsonObject> sentContents() const;
    void typeIntoField(const QString &text);
    // Searches from the window's content item rather than from m_page. Null means that no sheet is
    // in the window, and tests wait on that to see it open and close.
    QQuickItem *emojiSheet() const { return itemNamed(sceneWindow()->contentItem(), u"chatPageEmojiSheet"_s); }

    QTemporaryDir m_settingsDir;
    // Lives as long as the test object, not just one test: a later makeFile() with the same name
    // overwrites the earlier file.
    QTemporaryDir m_sources;
    std::unique_ptr<FakeFileRoutes> m_fileRoutes;
    std::unique_ptr<FakeUploadRoutes> m_uploads;
    std::unique_ptr<FileApi> m_fileApi;
    std::unique_ptr<QTemporaryDir> m_documents;
    std::unique_ptr<FileManager> m_files;
    std::unique_ptr<MediaService> m_media;
    std::unique_ptr<ThumbnailService> m_thumbnails;
    // Shared with m_screenshots, so a test can still set the answer, hold the reply and read the
    // call count after the service has been given it.
    std::shared_ptr<FakeRegionCapture> m_capture;
    std::unique_ptr<ScreenshotService> m_screenshots;
    std::unique_ptr<ChatPageExternalContent> m_content;
    // Modes the content asked for through inputModeRequested, in order. Nothing feeds them back
    // into the content; a test that needs a mode sets it with setInputMode().
    QStringList m_requestedModes;
};

// Has to come before init(), which already opens StorageService::instance() to remove the recent
// picks.
void TestChatPageExternalContent::initTestCase()
{
    // The emoji sheet keeps its recent picks in the process's preferences.
    useTestSettings(m_settingsDir.path(), u"tst_chat_page_external_content"_s);
}

void TestChatPageExternalContent::init()
{
    QVERIFY(startChatSession());
    // Both accounts are registered for every test: the first is the partner in the single chat,
    // and addGroup() needs the two together.
    m_f->session.session.routes.addAccount(extPeer());
    m_f->session.session.routes.addAccount(extMate());
    m_fileRoutes = std::make_unique<FakeFileRoutes>(m_f->server);
    // Built on the file routes, so it is created after them and destroyed before them.
    m_uploads = std::make_unique<FakeUploadRoutes>(m_f->server, *m_fileRoutes);
    m_fileApi = std::make_unique<FileApi>(m_f->session.session.api);
    m_documents = std::make_unique<QTemporaryDir>();
    m_files = std::make_unique<FileManager>(
        FileManagerOptions{.documentsDir = m_documents->path(), .revealer = std::make_shared<FakeFileRevealer>()});
    // The recorder factory hands out a null pointer, since no test here records anything.
    m_media = std::make_unique<MediaService>(std::make_unique<AudioRecorderService>(
                                                 [] { return std::unique_ptr<PlatformVoiceRecorder>(); }),
                                             SoundFiles::silentPlayer(),
                                             MediaServiceTimings{0ms});
    m_thumbnails = std::make_unique<ThumbnailService>(*m_fileApi);
    m_capture = std::make_shared<FakeRegionCapture>();
    m_screenshots = std::make_unique<ScreenshotService>(m_capture);
    // The clipboard belongs to the process, not to the session. What an earlier row left there
    // could otherwise be offered by the next paste.
    QGuiApplication::clipboard()->clear();
    // Picks outlive a session in the preferences. Without this, a pick made in
    // emojiGoesBeforeTheSelection() would still be listed when recentEmoji() expects the empty
    // notice.
    StorageService::instance().remove(QString::fromLatin1(ChatPageEmojiRecents::kEntry));
    m_requestedModes.clear();
}

void TestChatPageExternalContent::cleanup()
{
    // The content goes first, then the page whose bindings read the controller, then the
    // controller. Only after that do the services they were given disappear.
    m_content.reset();
    m_page.reset();
    m_controller.reset();
    // The pointer is null if init() stopped before creating the service. dispose() is called while
    // everything the service was built with still exists.
    if (m_media) m_media->dispose();
    // From here down the resets mirror the order of creation in init(), so each object is
    // destroyed before the ones it was constructed from.
    m_screenshots.reset();
    m_capture.reset();
    m_thumbnails.reset();
    m_media.reset();
    m_files.reset();
    m_documents.reset();
    m_fileApi.reset();
    m_uploads.reset();
    m_fileRoutes.reset();
    stopChatSession();
    QGuiApplication::clipboard()->clear();
}

// Seeds the server only; the client learns of the chat when openChat() loads the conversations.
// Call it first, or the look-up there finds nothing.
void TestChatPageExternalContent::addPeerChat(int messages)
{
    QJsonObject record = FakeChatRoutes::conversationRecord(u"c_ext"_s, extChatId(), kExtTime);
    // QJsonObject is a value, so this is a copy. The changed copy has to be inserted into the
    // record again below, or the type and members would be lost.
    QJsonObject info = record.value("info"_L1).toObject();
    info.insert(u"type"_s, u"single"_s);
    info.insert(u"members"_s, QJsonArray{extUserId(), extPeer().objectId});
    record.insert(u"info"_s, info);
    m_f->chatRoutes.addConversation(record);
    // Even indexes come from the peer, odd ones from the signed-in user. With five messages the
    // peer wrote 0, 2 and 4, the last of them four minutes after kExtTime.
    for (int i = 0; i < messages; ++i)
        m_f->chatRoutes.model().addMessage(
            {{u"conversationId"_s, extChatId()},
             {u"userId"_s, i % 2 ? extUserId() : extPeer().objectId},
             {u"content"_s, QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"第%1条"_s.arg(i)}}},
             {u"createdAt"_s, kExtTime.addSecs(60 * i).toString(Qt::ISODateWithMs)}});
}

// Creates the group with the signed-in user as its creator and the two extra accounts as members.
// The server model chooses the id, which is returned for openChat(); if the reply had no such
// field the result would be an empty string.
QString TestChatPageExternalContent::addGroup()
{
    const QJsonObject created =
        m_f->chatRoutes.model().createGroup(extUserId(), {extPeer().objectId, extMate().objectId}, u"周末"_s);
    return created.value("info"_L1).toObject().value("objectId"_L1).toString();
}

// Builds the page around a conversation the server already has. The order matters: the
// conversation must be in the store before it can be looked up, the controller and content must
// exist before the scene that requires them, and the field and list exist only once the scene
// does.
void TestChatPageExternalContent::openChat(const QString &conversationId)
{
    ChatProvider &store = *m_f->chat;
    runTask(store.loadConversations());
    const std::optional<ConversationModel> conversation = store.getConversation(conversationId);
    // Stops here when the conversation was not seeded; the code below dereferences the optional.
    QVERIFY(conversation);

    // The controller gets plain pointers and a factory that captures this, so the members behind
    // them have to outlive it. cleanup() keeps to that by resetting the controller before the
    // services.
    ChatPageControllerServices services{
        .users = m_users.get(),
        .media = m_media.get(),
        .makeMediaMessages =
            [this](QObject *owner) {
                // The owner passed in by the caller of the factory goes to the constructor, and no
                // member of this class keeps the new object.
                return new MediaMessageService({.media = *m_media,
                                                .thumbnails = *m_thumbnails,
                                                .fileApi = *m_fileApi,
                                                .contactApi = m_f->contactApi,
                                                .files = *m_files,
                                                .contacts = m_f->contacts.get()},
                                               owner);
            },
    };
    m_controller = std::make_unique<ChatPageController>(std::move(services));
    // An object created in C++ has no QML context of its own. Giving it the root context lets code
    // that asks for the object's engine or context find one.
    QQmlEngine::setContextForObject(m_controller.get(), m_f->scene.engine()->rootContext());
    // No clipboard is passed in; the paste tests put their data on the application's clipboard
    // instead.
    m_content = std::make_unique<ChatPageExternalContent>(
        ChatPageExternalContentServices{.clipboard = nullptr, .screenshots = m_screenshots.get()});
    QQmlEngine::setContextForObject(m_content.get(), m_f->scene.engine()->rootContext());
    // Connected before the content gets its controller and field, so that no request made during
    // the set-up is missed.
    connect(m_content.get(), &ChatPageExternalContent::inputModeRequested, this,
            [this](const QString &mode) { m_requestedModes.append(mode); });

    QQmlComponent component(m_f->scene.engine());
    // The QML comes from memory. The URL only serves as its base address and as the name shown in
    // error messages.
    component.setData(QByteArray(kExtScene), QUrl(u"file:///brevant-test/external.qml"_s));
    // The scene declares controller and content as required properties, so they have to be
    // supplied at creation: set afterwards, they would come too late and creation would fail. A
    // failed creation gives null here, and the check below prints the component's errors.
    m_page.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
        {{u"controller"_s, QVariant::fromValue(static_cast<QObject *>(m_controller.get()))},
         {u"content"_s, QVariant::fromValue(static_cast<QObject *>(m_content.get()))}})));
    QVERIFY2(m_page, qPrintable(component.errorString()));
    // This sets the visual parent, which puts the scene into the window. m_page still owns the
    // item.
    m_page->setParentItem(m_f->homePage());
    // Raises the scene above its siblings on the home page, so that real mouse clicks reach it and
    // not what lies underneath.
    m_page->setZ(100);
    m_controller->setParentItem(m_page.get());
    m_content->setParentItem(m_page.get());
    // The field and the list are children of the scene, so they can be handed over only now.
    m_controller->setTextField(field());
    m_controller->setMessageList(list());
    m_controller->setConversation(conversation);
    m_content->setController(m_controller.get());
    m_content->setTextField(field());
    m_content->setConversationName(kExtConversationName);

    // Selects the conversation in the store as well as in the controller, before either task runs.
    store.setCurrentConversation(*conversation);
    runTask(m_controller->init());
    // Run to its end, so a test starts with the seeded messages already in the store.
    runTask(store.loadMessages(conversationId));
}

// Presses the way a user does: the event goes to the window at the item's centre, and whatever
// lies on top at that point receives it. An item that is covered or still moving can therefore
// miss the click.
void TestChatPageExternalContent::click(QQuickItem *item)
{
    QVERIFY(item);
    // A new item may not have been laid out yet. Without a height its centre would fall on its
    // edge, so the click waits for a size, a window and visibility.
    QTRY_VERIFY(item->isVisible() && item->window() && item->height() > 0);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(sceneWindow(), Qt::LeftButton, {}, centre.toPoint());
}

// Waits for the question, presses one of its buttons and returns the text it showed. The result is
// empty when no dialog came or when it had another title, so a caller comparing the text fails in
// both cases.
QString TestChatPageExternalContent::answerSendFiles(bool send)
{
    QQuickItem *dialog = nullptr;
    // The macro leaves with a bare return on failure, which a function returning a string cannot
    // contain. It therefore sits in a lambda, and the null check after it handles the failure.
    [&] { QTRY_VERIFY((dialog = sceneDialog(sceneWindow()))); }();
    if (!dialog) return {};
    if (dialog->property("title").toString() != u"发送文件"_s) return {};
    const QString question = dialog->property("content").toString();
    QTest::qWait(200); // the dialog's entrance
    click(dialog->findChild<QQuickItem *>(send ? u"confirmButton"_s : u"cancelButton"_s));
    // Waits until the dialog has gone, so that a later sceneDialog() check cannot find this one.
    [&] { QTRY_VERIFY(!sceneDialog(sceneWindow())); }();
    return question;
}

// Returns the path of the written file, or an empty string when it cannot be opened for writing.
QString TestChatPageExternalContent::makeFile(const QString &name, QByteArray bytes)
{
    // Distinct contents: the server takes a file it already holds without an upload.
    if (bytes.isEmpty()) bytes = "contents of " + name.toUtf8();
    const QString path = m_sources.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    // The QFile closes when it goes out of scope, so the bytes are written out by the time the
    // caller uses the path.
    file.write(bytes);
    return path;
}

QStringList TestChatPageExternalContent::uploadedNames() const
{
    QStringList names;
    // Thumbnails are recognised by a fileType field ending in "_thumbnail". An upload without the
    // field counts as an ordinary file.
    for (const auto &upload : m_uploads->uploads())
        if (!upload.field(u"fileType"_s).value_or(QString()).endsWith(u"_thumbnail"_s)) names.append(upload.fileName);
    return names;
}

// The content object of each frame from sentFrames(), in the same order; a frame without one gives
// an empty object, so the count still matches.
QList<QJsonObject> TestChatPageExternalContent::sentContents() const
{
    QList<QJsonObject> contents;
    for (const QJsonObject &frame : sentFrames())
        contents.append(frame.value("content"_L1).toObject());
    return contents;
}

// Sets the text directly instead of pressing keys, but takes the focus first because later key
// clicks go to the window's focused item. The cursor ends behind the text, counted in UTF-16
// units.
void TestChatPageExternalContent::typeIntoField(const QString &text)
{
    field()->forceActiveFocus();
    QTRY_VERIFY(field()->hasActiveFocus());
    field()->setProperty("text", text);
    field()->setProperty("cursorPosition", int(text.size()));
}

void TestChatPageExternalContent::pasteOffersWhatTheClipboardHolds_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("question");
    // The names the server receives; "pasted_image_*.png" for a picture the paste saved.
    QTest::addColumn<QStringList>("uploaded");
    // The content type expected in each sent message. Its length is also the number of messages
    // the test waits for.
    QTest::addColumn<QStringList>("kinds");
    // Kept as a plain int and turned back into keyboard modifiers by the test.
    QTest::addColumn<int>("modifier");

    // With the Meta key the input types a "v" of its own: taken back all the same.
    QTest::newRow("two files, Meta+V") << u"files"_s << u"将 2 个文件发送到 \"韩梅梅\"？"_s
                                       << QStringList{u"报告.pdf"_s, u"notes.txt"_s}
                                       << QStringList{u"file"_s, u"file"_s} << int(Qt::MetaModifier);
    QTest::newRow("two files") << u"files"_s << u"将 2 个文件发送到 \"韩梅梅\"？"_s
                               << QStringList{u"报告.pdf"_s, u"notes.txt"_s} << QStringList{u"file"_s, u"file"_s}
                               << int(Qt::ControlModifier);
    QTest::newRow("a picture") << u"image"_s << u"将 1 个文件发送到 \"韩梅梅\"？"_s
                               << QStringList{u"pasted_image_*.png"_s} << QStringList{u"image"_s}
                               << int(Qt::ControlModifier);
    // The input pastes the path as text; the paste takes it back and offers a copy of the picture.
    QTest::newRow("the path of a picture as text")
        << u"imagePath"_s << u"将 1 个文件发送到 \"韩梅梅\"？"_s << QStringList{u"pasted_image_*.png"_s}
        << QStringList{u"image"_s} << int(Qt::ControlModifier);
}

void TestChatPageExternalContent::pasteOffersWhatTheClipboardHolds()
{
    QFETCH(QString, clipboard);
    QFETCH(QString, question);
    QFETCH(QStringList, uploaded);
    QFETCH(QStringList, kinds);
    QFETCH(int, modifier);
    addPeerChat();
    openChat(extChatId());

    // The clipboard takes ownership of this object in setMimeData(), so it is not deleted here.
    auto *data = new QMimeData;
    if (clipboard == "files"_L1) {
        data->setUrls({QUrl::fromLocalFile(makeFile(u"报告.pdf"_s)), QUrl::fromLocalFile(makeFile(u"notes.txt"_s))});
        // Text next to the URLs gives the input something of its own to paste, which the content
        // then has to take back.
        data->setText(u"报告.pdf notes.txt"_s);
    } else if (clipboard == "image"_L1) {
        data->setData(u"image/png"_s, extPngBytes());
    } else {
        // A picture file whose path is on the clipboard only as text. It is called photo.jpg, yet
        // the row expects an uploaded name of the pasted_image form: a copy is sent, not the file
        // itself.
        data->setText(makeFile(u"photo.jpg"_s, extPngBytes()));
    }
    QGuiApplication::clipboard()->setMimeData(data);
    typeIntoField(u"草稿"_s);

    // Sent through the window, so the content's key handler and the input both take part as they
    // do for a user.
    QTest::keyClick(sceneWindow(), Qt::Key_V, Qt::KeyboardModifiers::fromInt(modifier));

    QCOMPARE(answerSendFiles(true), question);
    // Put back to what it held at the key press, the cursor at its end.
    QCOMPARE(field()->property("text").toString(), u"草稿"_s);
    QCOMPARE(field()->property("cursorPosition").toInt(), 2);
    // Messages follow the answer asynchronously. Once as many were sent as expected, the upload
    // list is read for comparison.
    QTRY_COMPARE(sentContents().size(), kinds.size());
    const QStringList names = uploadedNames();
    QCOMPARE(names.size(), uploaded.size());
    for (qsizetype i = 0; i < uploaded.size(); ++i) {
        // The converted pattern is anchored at both ends and escapes the dots, so a name without
        // "*" has to match exactly.
        const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(uploaded.at(i)));
        QVERIFY2(pattern.match(names.at(i)).hasMatch(), qPrintable(names.at(i)));
        QCOMPARE(sentContents().at(i).value("type"_L1).toString(), kinds.at(i));
    }
    // Checked a second time after sending, in case the input's own paste arrived late and changed
    // the draft.
    QCOMPARE(field()->property("text").toString(), u"草稿"_s);
    QCOMPARE(m_snacks->messages(), QStringList());
}

void TestChatPageExternalContent::plainTextPastesIntoTheInputWithoutQuestion()
{
    addPeerChat();
    openChat(extChatId());
    // The text contains something shaped like a picture path, but it is not a path as a whole and
    // no such file was made.
    QGuiApplication::clipboard()->setText(u"就是一段话 /not/a/picture.jpg"_s);
    typeIntoField(u"草稿"_s);

    QTest::keyClick(sceneWindow(), Qt::Key_V, Qt::ControlModifier);
    // Here the input's own paste must remain, appended to the draft: the opposite of the rows
    // where a question appears.
    QTRY_COMPARE(field()->property("text").toString(), u"草稿就是一段话 /not/a/picture.jpg"_s);
    // The paste itself, run to its end: it finds nothing to offer and leaves the input's paste alone.
    runTask(m_content->handlePasteFromClipboard());
    QVERIFY(!sceneDialog(sceneWindow()));
    QCOMPARE(field()->property("text").toString(), u"草稿就是一段话 /not/a/picture.jpg"_s);
    QCOMPARE(m_uploads->uploads().size(), 0);
}

// The paste has to leave no trace after a refusal: the draft comes back, and neither an upload, a
// frame nor a local message remains.
void TestChatPageExternalContent::aCancelledQuestionSendsNothing()
{
    addPeerChat();
    openChat(extChatId());
    QGuiApplication::clipboard()->setImage(QImage::fromData(extPngBytes()));
    typeIntoField(u"草稿"_s);
    // As the input has pasted meanwhile.
    bool done = false;
    // Only started, not awaited. The coroutine stops at the question, so waiting for it here would
    // keep the test from ever answering.
    QCoro::connect(m_content->handlePasteFromClipboard(), this, [&done] { done = true; });
    field()->setProperty("text", u"草稿[图片]"_s);

    QCOMPARE(answerSendFiles(false), u"将 1 个文件发送到 \"韩梅梅\"？"_s);
    // The coroutine resumes after the dialog has closed; the field is compared only once it has
    // finished restoring the text.
    QTRY_VERIFY(done);
    QCOMPARE(field()->property("text").toString(), u"草稿"_s);
    QCOMPARE(m_uploads->uploads().size(), 0);
    QCOMPARE(sentFrames().size(), 0);
    // Looks at the store too, because a message added locally before the answer would not show in
    // the sent frames.
    QCOMPARE(m_f->chat->messages(extChatId()).size(), 0);
}

void TestChatPageExternalContent::arrowRightRepeatsTheLastCharacter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionEnd");
    QTest::addColumn<QString>("expected");

    QTest::newRow("cursor at the end") << u"好的"_s << 2 << 2 << u"好的的"_s;
    QTest::newRow("cursor in the middle") << u"好的呀"_s << 1 << 1 << u"好的呀"_s;
    QTest::newRow("empty input") << QString() << 0 << 0 << QString();
    // The selection 1 to 3 ends at the end of the text, so the cursor is there as well. What
    // prevents the copy in this row is the selection, not the position.
    QTest::newRow("a selection up to the end") << u"好的呀"_s << 1 << 3 << u"好的呀"_s;
    // A character outside the basic plane is two UTF-16 units: both are copied.
    QTest::newRow("an emoji at the end") << u"好😀"_s << 3 << 3 << u"好😀😀"_s;
}

void TestChatPageExternalContent::arrowRightRepeatsTheLastCharacter()
{
    QFETCH(QString, text);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionEnd);
    QFETCH(QString, expected);
    addPeerChat();
    openChat(extChatId());
    typeIntoField(text);
    // Equal start and end select nothing and just place the cursor: select(2, 2) on a text of two
    // characters puts it at the end.
    QMetaObject::invokeMethod(field(), "select", Q_ARG(int, selectionStart), Q_ARG(int, selectionEnd));

    QTest::keyClick(sceneWindow(), Qt::Key_Right);
    QCOMPARE(field()->property("text").toString(), expected);
    // Compared only where text was added. In the other rows Right is an ordinary cursor key and
    // may move the cursor.
    if (expected != text) QCOMPARE(field()->property("cursorPosition").toInt(), int(expected.size()));

    // A held key's repeats add nothing.
    const QString before = field()->property("text").toString();
    // Called directly so that the repeat flag can be set to true. In the rows where the press
    // added a character the cursor is again at the end, so only that flag keeps another one from
    // being added.
    m_content->handleKeyPress(Qt::Key_Right, Qt::NoModifier, true);
    QCOMPARE(field()->property("text").toString(), before);
}

void TestChatPageExternalContent::aDropOffersItsLocalFiles()
{
    addPeerChat();
    openChat(extChatId());
    QMimeData drop;
    // Written as a raw URI list, one entry per line, to mix three local files with one web
    // address. The question counts 3, so the web address is left out without disturbing the order
    // of the rest.
    drop.setData(u"text/uri-list"_s, (QUrl::fromLocalFile(makeFile(u"a.txt"_s)).toEncoded() + "\r\n" +
                                      QUrl::fromLocalFile(makeFile(u"b.mp4"_s)).toEncoded() + "\r\n" +
                                      "https://example.invalid/page\r\n" +
                                      QUrl::fromLocalFile(makeFile(u"c.png"_s, extPngBytes())).toEncoded() + "\r\n"));
    m_content->handleDrop(drop);

    QCOMPARE(answerSendFiles(true), u"将 3 个文件发送到 \"韩梅梅\"？"_s);
    QTRY_COMPARE(sentContents().size(), 3);
    QCOMPARE(uploadedNames(), (QStringList{u"a.txt"_s, u"b.mp4"_s, u"c.png"_s}));
    // Index 2 is the third local file, the PNG, which goes out as a picture.
    QCOMPARE(sentContents().at(2).value("type"_L1).toString(), u"image"_s);

    // A drop of text alone offers nothing: the empty list ends at once.
    QMimeData text;
    text.setText(u"只是文字"_s);
    m_content->handleDrop(text);
    // An empty list has to finish without a question; otherwise runTask() would wait on a dialog
    // that nobody answers.
    runTask(m_content->handleFileDrop({}));
    QVERIFY(!sceneDialog(sceneWindow()));
}

void TestChatPageExternalContent::droppedFilesFromTheListAreOfferedOnce()
{
    addPeerChat();
    openChat(extChatId());
    // With no name set, the question falls back to a general wording and drops the quotation
    // marks.
    m_content->setConversationName(QString());
    m_content->setPendingDroppedFiles({makeFile(u"合同.docx"_s), makeFile(u"photo.jpg"_s, extPngBytes())});

    bool done = false;
    QCoro::connect(m_content->handlePendingDroppedFiles(), this, [&done] { done = true; });
    // Taken while the question is open: asked again, there is nothing left to offer.
    QCOMPARE(m_content->pendingDroppedFiles(), QStringList());
    // The second call must complete before QCoro::connect() returns, which is why the flag is
    // checked at once and not waited for.
    bool again = false;
    QCoro::connect(m_content->handlePendingDroppedFiles(), this, [&again] { again = true; });
    QVERIFY(again);

    QCOMPARE(answerSendFiles(true), u"将 2 个文件发送到 当前聊天？"_s);
    QTRY_VERIFY(done);
    QCOMPARE(uploadedNames(), (QStringList{u"合同.docx"_s, u"photo.jpg"_s}));
    QCOMPARE(sentContents().size(), 2);
}

void TestChatPageExternalContent::screenshotOutcomes_data()
{
    QTest::addColumn<QVariantMap>("reply");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<QStringList>("snacks");

    // "<shot>" is a marker. The test replaces it with the path of a real file made for that row.
    const QVariantMap send{{u"action"_s, u"send"_s}, {u"path"_s, u"<shot>"_s}};
    QTest::newRow("send with a picture") << send << true << QStringList();
    QTest::newRow("send without a path") << QVariantMap{{u"action"_s, u"send"_s}} << false << QStringList();
    QTest::newRow("an error with its text")
        << QVariantMap{{u"action"_s, u"error"_s}, {u"message"_s, u"截屏失败: 没有权限"_s}} << false
        << QStringList{u"截屏失败: 没有权限"_s};
    // Without a message from the capture, the snack shows the default text.
    QTest::newRow("an error without text") << QVariantMap{{u"action"_s, u"error"_s}} << false
                                           << QStringList{u"截屏失败"_s};
    // An empty map stands for no reply at all; the test turns it into an invalid QVariant.
    QTest::newRow("cancelled") << QVariantMap() << false << QStringList();
    // This row and the next carry a path just as "send" does, so they show that the action decides
    // about the question, not the presence of a picture.
    QTest::newRow("copied") << QVariantMap{{u"action"_s, u"copy"_s}, {u"path"_s, u"<shot>"_s}} << false
                            << QStringList();
    QTest::newRow("saved") << QVariantMap{{u"action"_s, u"save"_s}, {u"path"_s, u"<shot>"_s}} << false
                           << QStringList();
}

void TestChatPageExternalContent::screenshotOutcomes()
{
    QFETCH(QVariantMap, reply);
    QFETCH(bool, asks);
    QFETCH(QStringList, snacks);
    addPeerChat();
    openChat(extChatId());
    if (reply.value(u"path"_s) == u"<shot>"_s) reply.insert(u"path"_s, makeFile(u"screenshot_1.png"_s, extPngBytes()));
    // Captures the reply by value, as the fake asks for it later, when the screenshot is taken.
    m_capture->answer = [reply] { return reply.isEmpty() ? QVariant() : QVariant(reply); };

    bool done = false;
    QCoro::connect(m_content->handleScreenshot(), this, [&done] { done = true; });
    if (asks) QCOMPARE(answerSendFiles(true), u"将 1 个文件发送到 \"韩梅梅\"？"_s);
    // In the rows without a question this also shows that none is open: a coroutine waiting for an
    // answer would never set the flag.
    QTRY_VERIFY(done);

    QCOMPARE(m_capture->calls, 1);
    QCOMPARE(m_snacks->messages(), snacks);
    QCOMPARE(uploadedNames(), asks ? QStringList{u"screenshot_1.png"_s} : QStringList());
    QCOMPARE(sentContents().size(), asks ? 1 : 0);
    if (asks) QCOMPARE(sentContents().constFirst().value("type"_L1).toString(), u"image"_s);
}

void TestChatPageExternalContent::aSecondScreenshotWaitsForTheFirst()
{
    addPeerChat();
    openChat(extChatId());
    // Holds back the fake's reply until release(), which keeps the first screenshot in progress
    // while the second one is requested.
    m_capture->held = true;
    m_capture->answer = [] { return QVariant(QVariantMap{{u"action"_s, u"error"_s}}); };

    bool done = false;
    QCoro::connect(m_content->handleScreenshot(), this, [&done] { done = true; });
    // The button pressed again while the user still picks a region.
    runTask(m_content->handleScreenshot());
    // The second request has already ended, yet the capture was called only once and the first
    // request is still waiting.
    QCOMPARE(m_capture->calls, 1);
    QVERIFY(!done);

    m_capture->release();
    QTRY_VERIFY(done);
    // Exactly one snack, from the first request; the ignored one reports nothing.
    QCOMPARE(m_snacks->messages(), QStringList{u"截屏失败"_s});
}

void TestChatPageExternalContent::emojiGoesBeforeTheSelection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionEnd");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<QString>("expected");
    // The cursor expected after the pick: the start of the selection plus the two UTF-16 units of
    // the emoji. For the selected word that is 2 + 2 = 4, for the cursor in the middle 1 + 2 = 3.
    QTest::addColumn<int>("cursor");

    // The selected word stays, the emoji goes in front of it.
    QTest::newRow("a selected word") << u"你好世界"_s << 2 << 4 << true << u"你好😀世界"_s << 4;
    QTest::newRow("the cursor in the middle") << u"你好世界"_s << 1 << 1 << true << u"你😀好世界"_s << 3;
    QTest::newRow("an empty input never focused") << QString() << 0 << 0 << false << u"😀"_s << 2;
}

void TestChatPageExternalContent::emojiGoesBeforeTheSelection()
{
    QFETCH(QString, text);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionEnd);
    QFETCH(bool, focused);
    QFETCH(QString, expected);
    QFETCH(int, cursor);
    addPeerChat();
    openChat(extChatId());
    // The unfocused row leaves the field untouched, to cover a pick made before the input was ever
    // used.
    if (focused) {
        typeIntoField(text);
        QMetaObject::invokeMethod(field(), "select", Q_ARG(int, selectionStart), Q_ARG(int, selectionEnd));
    }
    // Starts from another mode, so that opening the sheet has something to change and the request
    // can be observed.
    m_content->setInputMode(u"voice"_s);

    m_content->toggleEmojiPicker();
    QTRY_VERIFY(emojiSheet());
    // The field loses the focus while the sheet is open, so the place for the emoji has to survive
    // that.
    QVERIFY(!field()->hasActiveFocus());
    // The voice bar gives way to the emoji sheet.
    QCOMPARE(m_requestedModes, QStringList{u"emoji"_s});
    QTest::qWait(200); // the sheet's entrance
    click(itemNamed(emojiSheet(), u"emoji_😀"_s));

    QTRY_VERIFY(!emojiSheet());
    QTRY_COMPARE(field()->property("text").toString(), expected);
    QCOMPARE(field()->property("cursorPosition").toInt(), cursor);
    // The focus returns to the input after the pick, and typing can go on.
    QTRY_VERIFY(field()->hasActiveFocus());
}

void TestChatPageExternalContent::theEmojiSheetLayout()
{
    addPeerChat();
    openChat(extChatId());
    m_content->toggleEmojiPicker();
    QTRY_VERIFY(emojiSheet());
    QQuickItem *sheet = emojiSheet();
    QTRY_VERIFY(sheet->width() > 0);

    // Half the window's 600 px is more than 350.
    QCOMPARE(sheet->height(), 300.0);
    QQuickItem *grid = itemNamed(sheet, u"emojiGrid"_s);
    // Ten columns share the width. At a width of 400 a cell would be 40 px and the emoji 34; at
    // 300 both would be 30.
    QCOMPARE(grid->property("cellWidth").toReal(), sheet->width() / 10);
    QCOMPARE(sheet->property("emojiSize").toReal(), std::min(34.0, sheet->width() / 10));
    // Opened on the smileys.
    QTRY_VERIFY(itemNamed(sheet, u"emoji_😀"_s));
    const QList<ChatPageEmojiCategory> &categories = ChatPageEmojiCatalog::categories();
    // The grid's count covers the whole category, whereas itemNamed() can find only cells that the
    // view has created.
    QCOMPARE(grid->property("count").toInt(), int(categories.constFirst().emojis.size()));

    // The bar: the recent picks and the categories, nothing else (no search, no backspace).
    for (const ChatPageEmojiCategory &category : categories)
        QVERIFY2(itemNamed(sheet, u"emojiTab_"_s + category.key), qPrintable(category.key));
    QQuickItem *recentsTab = itemNamed(sheet, u"emojiTab_recents"_s);
    QVERIFY(recentsTab);
    // One of the child items is the Repeater itself and is subtracted. With the nine categories
    // that theEmojiCatalog() lists, ten tabs remain: those nine and the recent picks.
    QCOMPARE(recentsTab->parentItem()->childItems().size() - 1, categories.size() + 1); // and its Repeater

    // An emoji cell is a button that assistive technology names by its emoji.
    QQuickItem *cell = itemNamed(sheet, u"emoji_😀"_s);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(cell);
    QVERIFY(accessible && accessible->role() == QAccessible::Button);
    QCOMPARE(accessible->text(QAccessible::Name), u"😀"_s);
    // A cell must not accept the focus when it is pressed.
    QCOMPARE(cell->property("focusPolicy").toInt(), int(Qt::NoFocus));

    // Saves a picture of the window when the variable names a directory; no check depends on it.
    if (qEnvironmentVariableIsSet("BREVANT_SHOTS_DIR")) {
        QTest::qWait(300);
        sceneWindow()->grabWindow().save(qEnvironmentVariable("BREVANT_SHOTS_DIR") + u"/ext40-emoji-sheet.png"_s);
    }
    // Dismissed without a pick: the input stays as it was.
    QMetaObject::invokeMethod(sheet->parent(), "close");
    // Closing goes through the sheet's QObject parent, the object that has the close() method.
    QTRY_VERIFY(!emojiSheet());
    QCOMPARE(field()->property("text").toString(), QString());
}

void TestChatPageExternalContent::recentEmoji()
{
    addPeerChat();
    openChat(extChatId());
    // Opens the sheet and switches to the recent picks; used once before anything was picked and
    // once after.
    const auto openRecents = [this] {
        m_content->toggleEmojiPicker();
        QTRY_VERIFY(emojiSheet());
        QTest::qWait(200); // the sheet's entrance
        click(itemNamed(emojiSheet(), u"emojiTab_recents"_s));
    };

    openRecents();
    QQuickItem *empty = itemNamed(emojiSheet(), u"noRecents"_s);
    QVERIFY(empty && empty->isVisible());
    QCOMPARE(empty->property("text").toString(), u"No Recents"_s);
    // Picked from the smileys: it leads the recent ones next time.
    click(itemNamed(emojiSheet(), u"emojiTab_smileys"_s));
    QTRY_VERIFY(itemNamed(emojiSheet(), u"emoji_😂"_s));
    click(itemNamed(emojiSheet(), u"emoji_😂"_s));
    QTRY_VERIFY(!emojiSheet());
    QTRY_COMPARE(field()->property("text").toString(), u"😂"_s);

    openRecents();
    QTRY_VERIFY(itemNamed(emojiSheet(), u"emoji_😂"_s));
    // The notice still exists when there are recent picks and is only hidden, so its visibility is
    // tested and not its absence.
    QVERIFY(!itemNamed(emojiSheet(), u"noRecents"_s)->isVisible());
    click(itemNamed(emojiSheet(), u"emoji_😂"_s));
    QTRY_VERIFY(!emojiSheet());
    // Picking from the recent list inserts just like the smileys do, here behind the first emoji.
    QTRY_COMPARE(field()->property("text").toString(), u"😂😂"_s);

    // Order and cap, over the same preferences.
    ChatPageEmojiRecents recents(StorageService::instance());
    // Picked twice but listed once. This object reads the same storage that the sheet wrote to.
    QCOMPARE(recents.recents(), QStringList{u"😂"_s});
    const QStringList smileys = ChatPageEmojiCatalog::categories().constFirst().emojis.mid(0, 30);
    // Thirty different emoji go in, two more than the list keeps, and each new one moves to the
    // front.
    for (const QString &emoji : smileys)
        recents.add(emoji);
    // Adding an entry again moves it forward instead of listing it twice. The newest-first order
    // is then 5, 29, 28 down to 6, 4, 3, 2, 1, 0; cut to 28 entries, it loses the two oldest, 1
    // and 0.
    recents.add(smileys.at(5));
    QStringList expected = smileys;
    std::reverse(expected.begin(), expected.end());
    expected.removeAll(smileys.at(5));
    expected.prepend(smileys.at(5));
    expected.resize(28); // the newest 28 stay
    QCOMPARE(recents.recents(), expected);
}

void TestChatPageExternalContent::recentEmojiSurviveARestart()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"preferences.ini"_s);
    {
        // The inner scope ends the first storage and its QSettings, which writes the file on
        // destruction. The second storage below therefore reads from disk and not from shared
        // memory.
        StorageService storage(std::make_unique<QSettings>(file, QSettings::IniFormat));
        ChatPageEmojiRecents recents(storage);
        recents.add(u"👍"_s);
        // A flag consists of two regional letters, and the next pick carries a variation selector.
        // Both must come back from the INI file as whole strings.
        recents.add(u"🇨🇳"_s);
        recents.add(u"☺️"_s);
    }
    StorageService reopened(std::make_unique<QSettings>(file, QSettings::IniFormat));
    QCOMPARE(ChatPageEmojiRecents(reopened).recents(), (QStringList{u"☺️"_s, u"🇨🇳"_s, u"👍"_s}));
}

void TestChatPageExternalContent::theEmojiCatalog()
{
    const QList<ChatPageEmojiCategory> &categories = ChatPageEmojiCatalog::categories();
    QStringList keys;
    for (const ChatPageEmojiCategory &category : categories)
        keys.append(category.key);
    // The order is part of the check: the positions 0, 3 and 8 used further down stand for
    // smileys, food and flags.
    QCOMPARE(keys, (QStringList{u"smileys"_s, u"people"_s, u"nature"_s, u"food"_s, u"travel"_s, u"activities"_s,
                                u"objects"_s, u"symbols"_s, u"flags"_s}));
    // The set drops duplicates while the total counts every entry. They are equal only if no emoji
    // occurs twice, be it across categories or within one.
    QSet<QString> all;
    qsizetype total = 0;
    for (const ChatPageEmojiCategory &category : categories) {
        QVERIFY2(category.emojis.size() >= 20, qPrintable(category.key));
        total += category.emojis.size();
        for (const QString &emoji : category.emojis)
            all.insert(emoji);
    }
    QCOMPARE(all.size(), total); // each in one category
    QCOMPARE(categories.at(0).emojis.constFirst(), u"😀"_s);
    QVERIFY(categories.at(0).emojis.contains(u"☺️"_s)); // text by default: with the emoji selector
    QVERIFY(categories.at(3).emojis.contains(u"🍜"_s));
    QVERIFY(categories.at(8).emojis.contains(u"🇨🇳"_s));
    // Components are no emoji of their own: skin tones, digits, a lone regional letter.
    for (const QString &component : {u"🏻"_s, u"1"_s, u"#"_s, u"🇦"_s, u"\u200d"_s})
        QVERIFY2(!all.contains(component) && !all.contains(component + QChar(0xFE0F)), qPrintable(component));
}

void TestChatPageExternalContent::pastedTextFromAMessage_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Mode requests expected from the paste: only voice mode has to give way to the keyboard, and
    // an empty text asks for nothing.
    QTest::addColumn<QStringList>("requested");

    QTest::newRow("voice mode: the keyboard, after the text")
        << u"voice"_s << u"一段"_s << u"已有一段"_s << QStringList{u"keyboard"_s};
    QTest::newRow("emoji mode stays") << u"emoji"_s << u"一段"_s << u"已有一段"_s << QStringList();
    QTest::newRow("nothing to paste") << u"voice"_s << QString() << u"已有"_s << QStringList();
}

void TestChatPageExternalContent::pastedTextFromAMessage()
{
    QFETCH(QString, mode);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(QStringList, requested);
    addPeerChat();
    openChat(extChatId());
    field()->setProperty("text", u"已有"_s);
    // The cursor is at the front on purpose. The pasted text must still go behind the existing
    // one.
    field()->setProperty("cursorPosition", 0);
    m_content->setInputMode(mode);

    m_content->pasteTextToInput(text);
    QCOMPARE(field()->property("text").toString(), expected);
    QCOMPARE(m_requestedModes, requested);
    if (!text.isEmpty()) {
        // The cursor follows the pasted text to the end, position 4 for the four characters
        // expected here.
        QCOMPARE(field()->property("cursorPosition").toInt(), int(expected.size()));
        QTRY_VERIFY(field()->hasActiveFocus());
    }
}

void TestChatPageExternalContent::mentionFromAnAvatar()
{
    const QString groupId = addGroup();
    openChat(groupId);
    // Only the id and the nickname are filled in: the id identifies the user in the group, and the
    // nickname is what appears after the "@".
    UserModel peerUser;
    peerUser.objectId = extPeer().objectId;
    peerUser.nickname = extPeer().nickname;
    const QVariant peer = QVariant::fromValue(peerUser);

    m_content->handleAtUserFromAvatar(peer);
    // The mention ends in a space, so typing can continue right behind it.
    QCOMPARE(field()->property("text").toString(), u"@韩梅梅 "_s);
    // Once more: already mentioned, nothing added.
    m_content->handleAtUserFromAvatar(peer);
    QCOMPARE(field()->property("text").toString(), u"@韩梅梅 "_s);
    QTRY_COMPARE(m_snacks->messages(), QStringList{u"已在@列表中"_s});
}

void TestChatPageExternalContent::theNewMessagesButton()
{
    addPeerChat(40);
    openChat(extChatId());
    // Waits until the view has a row for each message in the store, as the scroll position below
    // depends on the rows being there.
    QTRY_COMPARE(list()->property("count").toInt(), int(m_f->chat->messages(extChatId()).size()));
    settle();
    QVERIFY(!scrollButton()->isVisible());
    // With nothing to show, the button claims no space at all and is not merely invisible.
    QCOMPARE(scrollButton()->implicitHeight(), 0.0);
    QCOMPARE(scrollButton()->implicitWidth(), 0.0);

    // Reading older messages while three arrive.
    ReversedListScroll::jumpTo(list(), 500);
    // The list has just been moved 500 px away from its newest message. With 496 px visible that
    // takes 996 px of content, or 25 rows of 40 px. Messages arriving now are counted instead of
    // being shown at once.
    for (const QString &text : {u"一"_s, u"二"_s, u"三"_s})
        m_exchange->deliver(extPeer().objectId, extChatId(),
                            QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, text}});
    QTRY_COMPARE(m_controller->newMessageCount(), 3);
    QTRY_VERIFY(scrollButton()->isVisible());
    QQuickItem *button = itemNamed(scrollButton(), u"newMessagesButton"_s);
    QCOMPARE(button->property("text").toString(), u"查看3条新消息"_s);
    QCOMPARE(itemNamed(scrollButton(), u"newMessagesLabel"_s)->property("text").toString(), u"查看3条新消息"_s);
    QCOMPARE(button->opacity(), 0.8);
    // The button's lower right corner in the list's coordinates. The list is 400 px wide, so a
    // distance of 12 puts the corner at 388.
    const QPointF corner = button->mapToItem(list(), QPointF(button->width(), button->height()));
    QCOMPARE(list()->width() - corner.x(), 12.0);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
    QCOMPARE(accessible->text(QAccessible::Name), u"查看3条新消息"_s);

    if (qEnvironmentVariableIsSet("BREVANT_SHOTS_DIR")) {
        settle();
        sceneWindow()->grabWindow().save(qEnvironmentVariable("BREVANT_SHOTS_DIR") + u"/ext40-new-messages.png"_s);
    }

    click(button);
    // The counter is cleared by the click itself, so it is checked immediately, while the hiding
    // and the scrolling below are waited for.
    QCOMPARE(m_controller->newMessageCount(), 0);
    QVERIFY(!m_controller->showScrollToBottom());
    QTRY_VERIFY(!scrollButton()->isVisible());
    // An offset that cannot be determined becomes 99 and fails the check; up to half a pixel from
    // the newest message is accepted.
    QTRY_VERIFY(ReversedListScroll::offset(list()).value_or(99) <= 0.5);
}

void TestChatPageExternalContent::theMultiSelectBar()
{
    addPeerChat(5);
    openChat(extChatId());
    const QList<MessageModel> messages = m_f->chat->messages(extChatId());
    m_controller->enterMultiSelectMode(messages.at(0));
    // Entering the mode has already selected the first message, so this makes two.
    m_controller->toggleMessageSelection(messages.at(2).objectId);
    QTRY_VERIFY(actionBar()->isVisible());
    QQuickItem *bar = actionBar();
    QTRY_COMPARE(itemNamed(bar, u"selectedCount"_s)->property("text").toString(), u"已选2条"_s);

    // Three actions of one width, each a button named by its label, icon above label.
    const QStringList names{u"forwardOneByOne"_s, u"mergeForward"_s, u"deleteSelected"_s};
    const QStringList labels{u"逐条转发"_s, u"合并转发"_s, u"删除"_s};
    for (int i = 0; i < names.size(); ++i) {
        QQuickItem *action = itemNamed(bar, names.at(i));
        QVERIFY(action);
        // Each width is compared with that of the first action, so the test fixes no number of
        // pixels.
        QCOMPARE(action->width(), itemNamed(bar, names.at(0))->width());
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(action);
        QVERIFY(accessible && accessible->role() == QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name), labels.at(i));
    }
    QQuickItem *divider = itemNamed(bar, u"countDivider"_s);
    QCOMPARE(divider->size(), QSizeF(1, 24));
    QQuickItem *close = itemNamed(bar, u"exitMultiSelect"_s);
    QCOMPARE(QAccessible::queryAccessibleInterface(close)->text(QAccessible::Name), u"退出多选"_s);

    if (qEnvironmentVariableIsSet("BREVANT_SHOTS_DIR")) {
        settle();
        sceneWindow()->grabWindow().save(qEnvironmentVariable("BREVANT_SHOTS_DIR") + u"/ext40-multi-select-bar.png"_s);
    }

    // Forward one by one, then merged, pressed the way assistive technology
    // presses them: the forward picker with the two, wherever the navigator shows it.
    const auto shownPicker = []() -> ForwardSelectionController * {
        // Looks at the topmost page only, at depth minus one, and gives null if there is no
        // navigator, no page or no picker on it.
        NavigatorState *navigator = CustomNavigator::of().navigatorState();
        QQuickItem *top = navigator ? navigator->pageAt(navigator->depth() - 1) : nullptr;
        return top ? top->findChild<ForwardSelectionController *>(u"forwardSelection"_s) : nullptr;
    };
    // Pairs each button with the mode the picker must report; forwarding one by one is called
    // "messages" there.
    for (const auto &[name, mode] : {std::pair{u"forwardOneByOne"_s, u"messages"_s},
                                     std::pair{u"mergeForward"_s, u"mergeForward"_s}}) {
        // Taken afresh for each button, so the push must add exactly one page and the pop must
        // return to this depth.
        const int depth = CustomNavigator::of().navigatorState()->depth();
        QAccessible::queryAccessibleInterface(itemNamed(bar, name))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
        // Pages are looked at only once the push has ended.
        QTRY_COMPARE(CustomNavigator::of().navigatorState()->depth(), depth + 1);
        QTRY_VERIFY(!CustomNavigator::of().navigatorState()->stackView()->property("busy").toBool());
        QVERIFY(shownPicker());
        QCOMPARE(shownPicker()->mode(), mode);
        CustomNavigator::of().pop();
        QTRY_COMPARE(CustomNavigator::of().navigatorState()->depth(), depth);
        // The next button is pressed only after the pop has finished, because a transition still
        // running could interfere with the next push.
        QTRY_VERIFY(!CustomNavigator::of().navigatorState()->stackView()->property("busy").toBool());
    }
    // Leaving the picker without choosing anyone keeps the selection mode, which the deletion
    // below relies on.
    QVERIFY(m_controller->isMultiSelectMode());

    // Delete asks first.
    click(itemNamed(bar, u"deleteSelected"_s));
    QQuickItem *dialog = nullptr;
    QTRY_VERIFY((dialog = sceneDialog(sceneWindow())));
    QCOMPARE(dialog->property("title").toString(), u"删除消息"_s);
    QTest::qWait(200); // the dialog's entrance
    click(dialog->findChild<QQuickItem *>(u"confirmButton"_s));
    QTRY_COMPARE(m_snacks->messages(), QStringList{u"已删除 2 条消息"_s});
    QTRY_VERIFY(!actionBar()->isVisible());
    // Five messages were seeded and two deleted.
    QCOMPARE(m_f->chat->messages(extChatId()).size(), 3);

    // The close button leaves the mode.
    m_controller->enterMultiSelectMode(m_f->chat->messages(extChatId()).at(0));
    // Deleting ended the mode, so it was entered again with one message. The bar is the same item
    // as before, merely shown again, which is why bar and close are still valid.
    QTRY_VERIFY(actionBar()->isVisible());
    QTRY_COMPARE(itemNamed(bar, u"selectedCount"_s)->property("text").toString(), u"已选1条"_s);
    click(close);
    QVERIFY(!m_controller->isMultiSelectMode());
    // Leaving the mode also clears the selection, so nothing carries over into the next one.
    QCOMPARE(m_controller->selectedMessageCount(), 0);
}

// The class with Q_OBJECT is declared in this source file and not in a header, so its generated
// meta-object code is included at the end, after the full declaration.
BREVANT_TEST_MAIN(TestChatPageExternalContent)
#include "tst_chat_page_external_content.moc"
