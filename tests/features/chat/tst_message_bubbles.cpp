/*
 * Checks the menus, gestures and pages of chat message bubbles with Qt Test, comparing exact entry
 * labels, clipboard text, navigator depth and server requests. Two styles run side by side: some
 * tests build a lone actions object with makeActions() and read menu entries straight from it,
 * while others lay out real rows with openRows() and drive them by mouse. Data functions supply
 * the cases, and init() and cleanup() set up and drop the scene, file manager and service pointers
 * around each one. Menus and pages in the window appear asynchronously, so the row tests poll for
 * them with the QTRY macros before reading their contents.
 */
#include "core/models/contact_model.h"
#include "core/navigation/navigator_state.h"
#include "core/navigation/overlay_layer.h"
#include "core/routes/app_routes.h"
#include "core/services/file_manager.h"
#include "features/chat/widgets/message_bubble_actions.h"
#include "features/chat/widgets/media_preview/media_preview_launcher.h"
#include "features/chat/widgets/message_file_actions.h"
#include "message_rows_fixture.h"
#include "navigator_scene.h"
#include "scoped_clock.h"
#include "test_registry.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJSEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// What a message bubble offers and opens, over the chat store in a real
// window: its menus by kind, ownership, list, age, recall state and cache;
// the text menu's half-second hold; the secondary click; a recall confirmed
// late; and the pages each content's tap opens.
class TestMessageBubbles : public QObject, private MessageRowsFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void menus_data();
    void menus();
    void aQuotedMenuActsOnTheReply();
    void copyPutsThePreviewOnTheClipboard_data();
    void copyPutsThePreviewOnTheClipboard();
    void musicCacheKindByGesture();
    void wrappedContents_data();
    void wrappedContents();
    void anUnknownKindLeavesItsTextToItself();
    void textMenuHold_data();
    void textMenuHold();
    void aSecondaryClickBesideTheTextOpensItsMenu();
    void recallConfirmedLateStillAsksTheServer_data();
    void recallConfirmedLateStillAsksTheServer();
    void openers_data();
    void openers();
    void theGalleryOfAChatRecord();
    void reEditPutsTheTextBack();
    void screenshotsOfBothMenus();

private:
    // A bubble's actions over `message`, as a row of the chat page holds them.
    MessageBubbleActions *makeActions(const MessageModel &message, bool isOwn, bool readOnly);
    // Resolves a message's stored key, such as "video/v.mp4", through the same API that init()
    // hands to the file actions. A file put in the cache under this address is therefore found
    // again when the menu asks whether the message is cached.
    QString serverFile(const QString &key) const { return m_f->session.session.api.parseFileURL(key); }
    void putInCache(CacheFileType type, const QString &url);
    // The tile's entry run as a tap would (the card closes first in the window).
    static void tapEntry(const QList<MessageMenuAction> &entries, const QString &label);
    static QStringList labelsOf(const QList<MessageMenuAction> &entries);

    // One directory serves the whole run, since the test object outlives its cases. cleanup()
    // leaves the files in it, so the video cached by one menus() row is still on disk for later
    // rows. A new "not cached" row therefore needs a different address.
    QTemporaryDir m_cacheDir;
    std::unique_ptr<FileManager> m_files;
    // Filled by makeActions() alone and empty in tests that use real rows. m_actions is given a
    // plain pointer to m_fileActions, so it has to be destroyed first; the declaration order gives
    // the same result, because members are destroyed in reverse.
    std::unique_ptr<MessageFileActions> m_fileActions;
    std::unique_ptr<MessageBubbleActions> m_actions;
};

// Qt Test calls this before each test function and again before each data row, so no case sees
// another's chat or file manager. The rows start first because the API passed to the file actions
// belongs to their session. If that start fails, QVERIFY returns early and Qt Test skips the case.
void TestMessageBubbles::init()
{
    QVERIFY(startRows());
    m_files = std::make_unique<FileManager>(FileManagerOptions{.documentsDir = m_cacheDir.path()});
    MessageFileActions::setServicesForTesting(m_files.get(), &m_f->session.session.api, nullptr);
}

// Takes things down in the reverse of their dependence: first the objects made by makeActions(),
// then the static service pointers, then the rows, and last the file manager. The service pointers
// are cleared while their targets still exist, so nothing can reach a destroyed file manager or
// API through them. Resetting an empty pointer does nothing, so tests that never called
// makeActions() need no special case.
void TestMessageBubbles::cleanup()
{
    m_actions.reset();
    m_fileActions.reset();
    MessageFileActions::setServicesForTesting(nullptr, nullptr, nullptr);
    stopRows();
    m_files.reset();
}

// Builds the actions without a message row, so that a test can choose ownership and read-only
// state freely. The returned pointer still belongs to m_actions: it is valid until cleanup() or an
// explicit reset, and callers must not delete it.
MessageBubbleActions *TestMessageBubbles::makeActions(const MessageModel &message, bool isOwn, bool readOnly)
{
    // Made here, they lead to the scene's providers as a row's would.
    m_fileActions = std::make_unique<MessageFileActions>();
    // An object created from C++ has no QML context of its own, so it is given the scene's root
    // context by hand. The parent item set next places it in the visual tree only; it does not
    // transfer ownership from the unique_ptr.
    QQmlEngine::setContextForObject(m_fileActions.get(), m_f->scene.engine()->rootContext());
    m_fileActions->setParentItem(m_f->homePage());
    m_actions = std::make_unique<MessageBubbleActions>();
    QQmlEngine::setContextForObject(m_actions.get(), m_f->scene.engine()->rootContext());
    m_actions->setParentItem(m_f->homePage());
    m_actions->setMessage(message);
    m_actions->setProperty("isOwn", isOwn);
    m_actions->setProperty("readOnly", readOnly);
    m_actions->setProperty("conversationId", rowsChatId());
    m_actions->setFileActions(m_fileActions.get());
    return m_actions.get();
}

// Makes a cached file by writing one at the path the file manager itself works out for this type
// and address. The parent directories are created first, because opening a QFile for writing does
// not create them. The content is a placeholder; in these tests the file only has to exist.
void TestMessageBubbles::putInCache(CacheFileType type, const QString &url)
{
    const QString path = m_files->generateLocalPath(type, url);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("cached");
}

// Runs the first entry with this label and stops there. A label that is not in the list fails the
// test instead of passing silently, so a renamed entry is noticed.
void TestMessageBubbles::tapEntry(const QList<MessageMenuAction> &entries, const QString &label)
{
    for (const MessageMenuAction &entry : entries) {
        if (entry.label == label) {
            entry.tap();
            return;
        }
    }
    QFAIL(qPrintable(u"no entry "_s + label));
}

QStringList TestMessageBubbles::labelsOf(const QList<MessageMenuAction> &entries)
{
    QStringList labels;
    for (const MessageMenuAction &entry : entries)
        labels.append(entry.label);
    return labels;
}

void TestMessageBubbles::menus_data()
{
    // Picks the builder that menus() calls. "general" and "voice" have one each, while "media" and
    // "quoted" share the media builder. For "quoted" the content column describes the quoted
    // message, and the bubble's own message becomes a plain text.
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<bool>("isOwn");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<qint64>("ageUs");
    QTest::addColumn<bool>("revoked");
    QTest::addColumn<bool>("cached");
    QTest::addColumn<QStringList>("labels");

    const QJsonObject text{{u"type"_s, u"text"_s}, {u"text"_s, u"在吗"_s}};
    const QJsonObject image{{u"type"_s, u"image"_s}, {u"url"_s, u"image/a.png"_s}};
    const QJsonObject video{{u"type"_s, u"video"_s}, {u"url"_s, u"video/v.mp4"_s}};
    const QJsonObject file{{u"type"_s, u"file"_s}, {u"url"_s, u"file/r.pdf"_s}, {u"fileName"_s, u"r.pdf"_s}};
    const QJsonObject voice{{u"type"_s, u"audio"_s}, {u"url"_s, u"audio/v.m4a"_s}};
    const QStringList own{u"撤回消息"_s, u"引用"_s, u"转发"_s, u"复制消息"_s, u"预览"_s, u"多选"_s, u"删除"_s};
    // The expected lists are derived from one another: dropping the first label, recall, from the
    // seven of a fresh own message leaves six, and adding report at the end gives the seven for
    // another user's message. The order counts, because menus() compares whole lists, so a change
    // to the first list moves through all three.
    const QStringList ownLate = own.mid(1);
    const QStringList other = ownLate + QStringList{u"举报"_s};

    // Ages are in microseconds, so 120'000'000 is exactly 120 s, which still allows recall. The
    // next row is one microsecond older and loses it, which pins the limit as inclusive.
    QTest::newRow("own text at 120 s: recall")
        << u"general"_s << text << true << false << qint64(120'000'000) << false << false << own;
    QTest::newRow("own text at 120.000001 s: no recall")
        << u"general"_s << text << true << false << qint64(120'000'001) << false << false << ownLate;
    // Only one second old, so age cannot be what removes the recall entry here; the revoked flag
    // alone does.
    QTest::newRow("a revoked own message never recalls")
        << u"general"_s << text << true << false << qint64(1'000'000) << true << false << ownLate;
    QTest::newRow("another user's message: report")
        << u"general"_s << text << false << false << qint64(1'000'000) << false << false << other;
    QTest::newRow("another user's revoked message: no report")
        << u"general"_s << text << false << false << qint64(1'000'000) << true << false << ownLate;
    QTest::newRow("read-only: exactly forward, copy, preview")
        << u"general"_s << text << false << true << qint64(1'000'000) << false << false
        << QStringList{u"转发"_s, u"复制消息"_s, u"预览"_s};
    QTest::newRow("own picture, not cached")
        << u"media"_s << image << true << false << qint64(1'000'000) << false << false
        << QStringList{u"撤回消息"_s, u"引用"_s,           u"转发"_s, u"复制文件"_s, u"下载到本地"_s,
                       u"另存为"_s,   u"用其他应用打开"_s, u"多选"_s, u"删除"_s};
    // Being cached changes the list in two places: "下载到本地" disappears, and the entries for showing
    // the file in its folder and clearing the cache come in after "用其他应用打开".
    QTest::newRow("another user's cached video")
        << u"media"_s << video << false << false << qint64(1'000'000) << false << true
        << QStringList{u"引用"_s,         u"转发"_s,     u"复制文件"_s, u"另存为"_s, u"用其他应用打开"_s,
                       u"文件夹中显示"_s, u"清除缓存"_s, u"多选"_s,     u"删除"_s,   u"举报"_s};
    QTest::newRow("read-only file: no recall, quote, multi-select, delete, report")
        << u"media"_s << file << false << true << qint64(1'000'000) << false << false
        << QStringList{u"转发"_s, u"复制文件"_s, u"下载到本地"_s, u"另存为"_s, u"用其他应用打开"_s};
    QTest::newRow("voice") << u"voice"_s << voice << true << false << qint64(1'000'000) << false << false
                           << QStringList{u"引用"_s, u"多选"_s, u"删除"_s};
    QTest::newRow("read-only voice: none")
        << u"voice"_s << voice << false << true << qint64(1'000'000) << false << false << QStringList();
    // Ownership follows the quoted message and not the bubble. The reply is the user's own, yet
    // the quoted picture belongs to someone else, so report is offered and recall is not.
    QTest::newRow("a quoted picture under an own reply: no recall, no quote")
        << u"quoted"_s << image << true << false << qint64(1'000'000) << false << false
        << QStringList{u"转发"_s,           u"复制文件"_s, u"下载到本地"_s, u"另存为"_s,
                       u"用其他应用打开"_s, u"多选"_s,     u"删除"_s,       u"举报"_s};
    // Set against the quoted picture above, the only label missing is "复制文件". The plain "voice"
    // menu is a different builder with a much shorter list.
    QTest::newRow("a quoted voice message never copies its file")
        << u"quoted"_s << voice << true << false << qint64(1'000'000) << false << false
        << QStringList{u"转发"_s, u"下载到本地"_s, u"另存为"_s, u"用其他应用打开"_s, u"多选"_s, u"删除"_s, u"举报"_s};
}

void TestMessageBubbles::menus()
{
    QFETCH(QString, menu);
    QFETCH(QJsonObject, content);
    QFETCH(bool, isOwn);
    QFETCH(bool, readOnly);
    QFETCH(qint64, ageUs);
    QFETCH(bool, revoked);
    QFETCH(bool, cached);
    QFETCH(QStringList, labels);
    const QDateTime instant = kRowsTime.addDays(1);
    // Freezes the time for the whole case, so the age given in the data row is the age the menu
    // sees, however long the test takes to get there. It has to be in place before the entries are
    // built.
    ScopedClock clock(instant);

    MessageModel message;
    message.objectId = u"m-bubble"_s;
    message.conversationId = rowsChatId();
    message.userId = isOwn ? rowsSelfId() : u"u-han"_s;
    // The clock reads in milliseconds, so it is multiplied by 1000 before the age is taken off. An
    // age of 120'000'001 then lands one microsecond beyond the limit, a difference that a date
    // kept in whole milliseconds could not hold.
    message.createdAt = IsoDateTime::fromMicrosecondsSinceEpoch(instant.toMSecsSinceEpoch() * 1000 - ageUs);
    message.content = menu == "quoted"_L1 ? QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"看这个"_s}} : content;
    message.isRevoked = revoked;
    MessageBubbleActions *actions = makeActions(message, isOwn, readOnly);
    // Must come before the entries are built, since the expected labels depend on the file already
    // being there. The type is fixed to video, so a cached row of another kind would need its own
    // type here.
    if (cached) putInCache(CacheFileType::video, serverFile(content.value("url"_L1).toString()));

    QList<MessageMenuAction> entries;
    if (menu == "general"_L1) {
        entries = actions->buildMessageMenuActions();
    } else if (menu == "voice"_L1) {
        entries = actions->buildAudioMessageMenuActions(std::nullopt);
    } else {
        MessageModel m = message;
        if (menu == "quoted"_L1) {
            // Another user's message, quoted by the bubble's own reply.
            m.objectId = u"m-quoted"_s;
            m.userId = u"u-han"_s;
            m.content = content;
        }
        const bool mIsOwn = menu == "quoted"_L1 ? false : isOwn;
        entries = actions->buildMediaMenuActions(m, m_fileActions->fileReference(m, mIsOwn));
    }
    QCOMPARE(labelsOf(entries), labels);
}

// Builds the media menu for a quoted picture and taps multi-select and delete. Both callbacks must
// receive the id of the reply that holds the quote, "m-reply", and not "m-quoted", because the row
// being selected or deleted is the reply.
void TestMessageBubbles::aQuotedMenuActsOnTheReply()
{
    MessageModel reply;
    reply.objectId = u"m-reply"_s;
    reply.userId = rowsSelfId();
    reply.createdAt = IsoDateTime::fromDateTime(QDateTime::currentDateTimeUtc());
    reply.content = QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"看这个"_s}};
    MessageModel quoted;
    quoted.objectId = u"m-quoted"_s;
    quoted.userId = u"u-han"_s;
    quoted.content = QJsonObject{{u"type"_s, u"image"_s}, {u"url"_s, u"image/a.png"_s}};
    MessageBubbleActions *actions = makeActions(reply, true, false);
    QJSEngine *engine = m_f->scene.engine();
    // The row's callbacks write down the id of the message they are handed.
    QObject picked;
    QObject deleted;
    // Both objects live on the stack. Without this, newQObject() would give a parentless object to
    // the JavaScript engine, whose garbage collector could then try to delete it.
    QJSEngine::setObjectOwnership(&picked, QJSEngine::CppOwnership);
    QJSEngine::setObjectOwnership(&deleted, QJSEngine::CppOwnership);
    // A function that returns a function: called with a recorder object, it gives back a callback
    // that stores the id of its message in that object's name. Each callback thus writes to its
    // own QObject, and the test can tell which entry ran and with what.
    const QJSValue recorder =
        engine->evaluate(u"(function (r) { return function (m) { r.objectName = m.objectId; }; })"_s);
    actions->setMultiSelectCallback(recorder.call({engine->newQObject(&picked)}));
    actions->setDeleteCallback(recorder.call({engine->newQObject(&deleted)}));

    const QList<MessageMenuAction> entries =
        actions->buildMediaMenuActions(quoted, m_fileActions->fileReference(quoted, false));
    tapEntry(entries, u"多选"_s);
    tapEntry(entries, u"删除"_s);
    QCOMPARE(picked.objectName(), u"m-reply"_s);
    QCOMPARE(deleted.objectName(), u"m-reply"_s);

    // An entry chosen after the row went does nothing.
    const QList<MessageMenuAction> stale = actions->buildMessageMenuActions();
    m_actions.reset();
    // The name still holds "m-reply" from the first tap. Clearing it means that an empty name
    // after the stale tap proves the callback did not run again.
    picked.setObjectName(QString());
    tapEntry(stale, u"多选"_s);
    QCOMPARE(picked.objectName(), QString());
}

void TestMessageBubbles::copyPutsThePreviewOnTheClipboard_data()
{
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QString>("copied");
    QTest::newRow("a text: its text") << QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"下午开会"_s}}
                                      << u"下午开会"_s;
    QTest::newRow("a file: its summary") << QJsonObject{{u"type"_s, u"file"_s}, {u"fileName"_s, u"周报.pdf"_s}}
                                         << u"[文件] 周报.pdf"_s;
}

// Goes through the real menu of a row. The snack bar is awaited first, as it reports the copy as
// done, and only then is the clipboard read. For the file row the copied text is the type label in
// brackets, a space and the file name.
void TestMessageBubbles::copyPutsThePreviewOnTheClipboard()
{
    QFETCH(QJsonObject, content);
    QFETCH(QString, copied);
    openRows({content});
    triggerMenu(0, u"复制消息"_s);
    QTRY_VERIFY(m_snacks->messages().contains(u"消息已复制："_s + copied));
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

void TestMessageBubbles::musicCacheKindByGesture()
{
    openRows({QJsonObject{{u"type"_s, u"music"_s}, {u"url"_s, u"music/s.mp3"_s}, {u"fileName"_s, u"歌.mp3"_s}}});
    QQuickItem *actions = rowItem(0, u"bubbleActions"_s);
    QQuickItem *card = rowItem(0, u"musicContent"_s);
    QVERIFY(actions && card);
    // The item is held as a plain QQuickItem, so the signal is named as a string and looked up at
    // run time. Its first argument is the file's name or address and its second the cache kind.
    // The spy keeps counting through the test, so the right click is entry 0 and the long press
    // entry 1.
    QSignalSpy shown(actions, SIGNAL(mediaMenuShown(QString, QString)));
    const QPoint at = card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint();

    // A secondary click treats a music message as a file.
    QTest::mouseClick(m_f->scene.window(), Qt::RightButton, {}, at);
    QTRY_COMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).at(1).toString(), u"file"_s);
    QTRY_VERIFY(menuTile(u"复制文件"_s));
    // A click on the barrier closes the menu. The wait for it to vanish matters, because the
    // barrier would otherwise take the press that follows instead of the card.
    clickCentre(itemNamed(m_f->scene.window()->contentItem(), u"messageMenuBarrier"_s));
    QTRY_VERIFY(!itemNamed(m_f->scene.window()->contentItem(), u"messageMenuBarrier"_s));

    // Its own long press keeps the music kind, and names another user's file by its address.
    QTest::mousePress(m_f->scene.window(), Qt::LeftButton, {}, at);
    QTRY_COMPARE(shown.size(), 2);
    QTest::mouseRelease(m_f->scene.window(), Qt::LeftButton, {}, at);
    QCOMPARE(shown.at(1).at(1).toString(), u"music"_s);
    QCOMPARE(shown.at(1).at(0).toString(), u"music/s.mp3"_s);
}

void TestMessageBubbles::wrappedContents_data()
{
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QString>("contentItem");
    QTest::addColumn<bool>("doubleClick");

    const QJsonObject call{{u"type"_s, u"callHangup"_s}, {u"duration"_s, 65}};
    const QJsonObject card{{u"type"_s, u"user"_s},
                           {u"user"_s, QJsonObject{{u"objectId"_s, u"u-wang"_s}, {u"nickname"_s, u"王芳"_s}}}};
    QTest::newRow("a long press on a call record: the general menu") << call << u"callContent"_s << false;
    QTest::newRow("a long press on a contact card: the general menu") << card << u"userContent"_s << false;
    QTest::newRow("a double click on a call record: the viewer") << call << u"callContent"_s << true;
}

// Contents without a long press of their own take the wrapper's; a double click opens the viewer.
void TestMessageBubbles::wrappedContents()
{
    QFETCH(QJsonObject, content);
    QFETCH(QString, contentItem);
    QFETCH(bool, doubleClick);
    openRows({content});
    QQuickItem *item = rowItem(0, contentItem);
    QVERIFY(item);
    const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    const int depth = m_f->rootNavigator()->depth();
    if (doubleClick) {
        QTest::mouseDClick(m_f->scene.window(), Qt::LeftButton, {}, at);
        QTRY_COMPARE(m_f->rootNavigator()->depth(), depth + 1);
        // Pages are counted from zero, so the depth noted before the click is the index of the
        // page pushed by it: with one page open, the new one is at index 1. The viewer must hold
        // the same message as the row.
        QCOMPARE(m_f->rootNavigator()->pageAt(depth)->property("message").value<MessageModel>().objectId,
                 m_f->chat->messages(rowsChatId()).constFirst().objectId);
        return;
    }
    QTest::mousePress(m_f->scene.window(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(menuTile(u"转发"_s));
    QTest::mouseRelease(m_f->scene.window(), Qt::LeftButton, {}, at);
    QCOMPARE(menuLabels(),
             (QStringList{u"引用"_s, u"转发"_s, u"复制消息"_s, u"预览"_s, u"多选"_s, u"删除"_s, u"举报"_s}));
}

// A kind the client does not know is a fixed text: a secondary click on the
// text is the text's own menu, beside it the general menu.
void TestMessageBubbles::anUnknownKindLeavesItsTextToItself()
{
    openRows({QJsonObject{{u"type"_s, u"sticker"_s}, {u"text"_s, u"不显示"_s}}});
    QQuickItem *view = rowItem(0, u"unknownContent"_s);
    QVERIFY(view);
    // The selectable edit comes with the pointer over the text.
    QTest::mouseMove(m_f->scene.window(), rowItem(0, u"textMessageText"_s)->mapToScene(QPointF(4, 4)).toPoint());
    QTRY_VERIFY(rowItem(0, u"textMessageEdit"_s));
    QQuickItem *edit = rowItem(0, u"textMessageEdit"_s);
    // The message carries a text of its own, "不显示", which must not appear; the fixed label takes
    // its place.
    QCOMPARE(view->property("text").toString(), u"[未知消息类型]"_s);
    QCOMPARE(view->property("maxLength").toInt(), 200);
    const auto rightClick = [this](QQuickItem *item, QPointF at) {
        QTest::mouseClick(m_f->scene.window(), Qt::RightButton, {}, item->mapToScene(at).toPoint());
    };
    // The first click lands on the text and must give just its two entries. The second, 4 px in
    // from the left edge of the content, misses the text and must bring the general menu,
    // recognised by forward being there and select-all being absent.
    rightClick(edit, QPointF(edit->width() / 2, edit->height() / 2));
    QTRY_VERIFY(menuTile(u"全选"_s));
    QCOMPARE(menuLabels(), (QStringList{u"复制"_s, u"全选"_s}));
    clickCentre(itemNamed(m_f->scene.window()->contentItem(), u"messageMenuBarrier"_s));
    QTRY_VERIFY(!itemNamed(m_f->scene.window()->contentItem(), u"messageMenuBarrier"_s));
    rightClick(view, QPointF(4, view->height() / 2));
    QTRY_VERIFY(menuTile(u"转发"_s));
    QVERIFY(!menuLabels().contains(u"全选"_s));
}

void TestMessageBubbles::textMenuHold_data()
{
    QTest::addColumn<QString>("where");
    // Distance in pixels moved sideways after the press. The rows with 18 and 19 stand on either
    // side of the limit: 18 keeps the hold alive and 19 ends it.
    QTest::addColumn<int>("move");
    QTest::addColumn<bool>("releaseEarly");
    QTest::addColumn<bool>("opens");

    QTest::newRow("held on the padding: the text menu, all selected") << u"padding"_s << 0 << false << true;
    QTest::newRow("an 18 px wander still holds") << u"padding"_s << 18 << false << true;
    QTest::newRow("a 19 px move drops it") << u"padding"_s << 19 << false << false;
    QTest::newRow("an early release drops it") << u"padding"_s << 0 << true << false;
    QTest::newRow("a press on the text is the text's") << u"text"_s << 0 << false << false;
}

// Presses, optionally moves or releases, and then checks whether the hold survives. The "pending"
// property shows whether it is still waiting, so the cases that must not open a menu can be
// settled at once instead of by sitting out the half second.
void TestMessageBubbles::textMenuHold()
{
    QFETCH(QString, where);
    QFETCH(int, move);
    QFETCH(bool, releaseEarly);
    QFETCH(bool, opens);
    const QString text = u"下午三点开会，记得带上材料"_s;
    openRows({QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, text}}});
    QQuickItem *gestures = rowItem(0, u"bubbleGestures"_s);
    QVERIFY(gestures);
    // The selectable edit comes with the pointer over the text.
    QTest::mouseMove(m_f->scene.window(), rowItem(0, u"textMessageText"_s)->mapToScene(QPointF(4, 4)).toPoint());
    QTRY_VERIFY(rowItem(0, u"textMessageEdit"_s));
    QQuickItem *edit = rowItem(0, u"textMessageEdit"_s);
    QCOMPARE(gestures->property("textMenuDelay").toInt(), 500);
    const QPoint at = where == "text"_L1 ? edit->mapToScene(QPointF(edit->width() / 2, edit->height() / 2)).toPoint()
                                         : gestures->mapToScene(QPointF(4, gestures->height() / 2)).toPoint();

    QTest::mousePress(m_f->scene.window(), Qt::LeftButton, {}, at);
    // Nothing opens at the press itself.
    QVERIFY(menuLabels().isEmpty());
    // A press on the padding starts the hold straight away. A press on the text never starts it,
    // because the text handles that press itself.
    QCOMPARE(gestures->property("pending").toBool(), where != "text"_L1);
    if (move > 0) QTest::mouseMove(m_f->scene.window(), at + QPoint(move, 0));
    if (releaseEarly) QTest::mouseRelease(m_f->scene.window(), Qt::LeftButton, {}, at);
    if (!opens) {
        // The timer is gone: no menu can come any more.
        QVERIFY(!gestures->property("pending").toBool());
        QVERIFY(menuLabels().isEmpty());
        // The button is let go here as well, so that the case does not end with the mouse still
        // pressed.
        if (!releaseEarly) QTest::mouseRelease(m_f->scene.window(), Qt::LeftButton, {}, at);
        return;
    }
    QTRY_VERIFY(menuTile(u"全选"_s));
    QTest::mouseRelease(m_f->scene.window(), Qt::LeftButton, {}, at + QPoint(move, 0));
    // The text's own entries, then the bubble's general menu; the whole text is selected.
    QCOMPARE(menuLabels(), (QStringList{u"复制"_s, u"全选"_s, u"引用"_s, u"转发"_s, u"复制消息"_s, u"预览"_s, u"多选"_s,
                                        u"删除"_s, u"举报"_s}));
    QCOMPARE(edit->property("selectedText").toString(), text);
}

void TestMessageBubbles::aSecondaryClickBesideTheTextOpensItsMenu()
{
    openRows({QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"右键"_s}}});
    QQuickItem *gestures = rowItem(0, u"bubbleGestures"_s);
    QVERIFY(gestures);
    QTest::mouseClick(m_f->scene.window(), Qt::RightButton, {},
                      gestures->mapToScene(QPointF(4, gestures->height() / 2)).toPoint());
    QTRY_VERIFY(menuTile(u"全选"_s));
    // The secondary click opens the menu without leaving a hold waiting, which could otherwise
    // open a second one later.
    QVERIFY(!gestures->property("pending").toBool());
}

void TestMessageBubbles::recallConfirmedLateStillAsksTheServer_data()
{
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("snackBar");
    QTest::newRow("recalled") << false << u"消息已撤回"_s;
    QTest::newRow("the server refuses") << true << u"撤回失败，请稍后重试"_s;
}

// Recall eligibility is judged when the menu is built and not again on confirmation. The entry was
// offered at 60 s, so confirming it after the limit must still send the request and leave the
// decision to the server. Both answers are tried: success marks the message as revoked, refusal
// leaves it unchanged and shows the failure text.
void TestMessageBubbles::recallConfirmedLateStillAsksTheServer()
{
    QFETCH(bool, refused);
    QFETCH(QString, snackBar);
    openRows({QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"他的"_s}},
              QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"我的"_s}}});
    if (refused) m_f->chatRoutes.failWith(QString::fromLatin1(FakeChatRoutes::kRevokePath), 500, u"不行"_s);
    // The last content given to openRows() comes out first in the list, so this is "我的", the
    // user's own message, and it is also row 0.
    const MessageModel own = m_f->chat->messages(rowsChatId()).constFirst();
    // The own message was sent 60 s ago when the menu opens.
    ScopedClock clock(own.createdAt.toDateTime().addSecs(60));
    QQuickItem *actions = rowItem(0, u"bubbleActions"_s);
    QVERIFY(actions);
    QMetaObject::invokeMethod(actions, "showMessageMenu", Q_ARG(QPointF, QPointF(200, 300)));
    QQuickItem *tile = nullptr;
    // The inner parentheses make the assignment itself the tested value. It is repeated at each
    // poll until the entry exists, and the pointer is then ready for the click.
    QTRY_VERIFY((tile = menuTile(u"撤回消息"_s)));
    // The user waits past the window before choosing it.
    clock.advance(100'000);
    clickCentre(tile);
    QQuickItem *dialog = nullptr;
    QTRY_VERIFY((dialog = sceneDialog(m_f->scene.window())));
    QCOMPARE(dialog->property("title").toString(), u"撤回消息"_s);
    QCOMPARE(dialog->property("content").toString(), u"确定撤回这条消息吗？"_s);
    clickCentre(dialog->findChild<QQuickItem *>(u"confirmButton"_s));

    QTRY_COMPARE(m_f->chatRoutes.requestBodies(QString::fromLatin1(FakeChatRoutes::kRevokePath)).size(), 1);
    QCOMPARE(m_f->chatRoutes.requestBodies(QString::fromLatin1(FakeChatRoutes::kRevokePath)).constFirst(),
             (QJsonObject{{u"messageId"_s, own.objectId}, {u"conversationId"_s, rowsChatId()}}));
    QTRY_VERIFY(m_snacks->messages().contains(snackBar));
    QCOMPARE(m_f->chat->messages(rowsChatId()).constFirst().isRevoked, !refused);
}

void TestMessageBubbles::openers_data()
{
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QString>("contentItem");
    QTest::addColumn<QString>("route");
    // An empty property means that the tap must open nothing. Otherwise it names the property of
    // the opened page or gallery to compare with the value. An empty route beside a filled
    // property, as for the picture, means that no route is checked.
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");

    const QJsonObject record{{u"type"_s, u"chatRecord"_s},
                             {u"title"_s, u"项目记录"_s},
                             {u"count"_s, 1},
                             {u"messages"_s, QJsonArray{QJsonObject{{u"userId"_s, u"u-han"_s}}}}};
    const QJsonObject place{{u"type"_s, u"location"_s}, {u"lat"_s, 39.9}, {u"lng"_s, 116.4}, {u"name"_s, u"国贸"_s}};
    QTest::newRow("a chat record") << record << u"chatRecordContent"_s << AppRoutes::chatRecordDetail() << u"title"_s
                                   << QVariant(u"项目记录"_s);
    // Both pages stand in for theirs for now: they hold what their routes were given.
    QTest::newRow("a note") << QJsonObject{{u"type"_s, u"note"_s}, {u"noteId"_s, u"n-7"_s}, {u"title"_s, u"周报"_s}}
                            << u"noteContent"_s << AppRoutes::notePreview() << u"arguments"_s
                            << QVariant(QVariantMap{{u"noteId"_s, u"n-7"_s}});
    QTest::newRow("a note without id: nothing") << QJsonObject{{u"type"_s, u"note"_s}, {u"noteId"_s, u""_s}}
                                                << u"noteContent"_s << QString() << QString() << QVariant();
    QTest::newRow("a place") << place << u"locationContent"_s << AppRoutes::locationPreview() << u"arguments"_s
                             << QVariant(QVariantMap{{u"content"_s, place.toVariantMap()}});
    // Latitude ends at 90 degrees, so 90.5 is no place on earth and the tap must do nothing, just
    // as when a coordinate is missing.
    QTest::newRow("a place past the pole: nothing")
        << QJsonObject{{u"type"_s, u"location"_s}, {u"lat"_s, 90.5}, {u"lng"_s, 116.4}} << u"locationContent"_s
        << QString() << QString() << QVariant();
    QTest::newRow("a place without longitude: nothing") << QJsonObject{{u"type"_s, u"location"_s}, {u"lat"_s, 39.9}}
                                                        << u"locationContent"_s << QString() << QString() << QVariant();
    QTest::newRow("a contact card") << QJsonObject{{u"type"_s, u"user"_s},
                                                   {u"user"_s, QJsonObject{{u"objectId"_s, u"u-wang"_s},
                                                                           {u"nickname"_s, u"王芳"_s},
                                                                           {u"avatar"_s, u""_s}}}}
                                    << u"userContent"_s << AppRoutes::contactDetail() << u"model"_s
                                    << QVariant(u"u-wang"_s);
    QTest::newRow("a picture: the gallery") << QJsonObject{{u"type"_s, u"image"_s}, {u"url"_s, u"image/a.png"_s}}
                                            << u"imageContent"_s << QString() << u"initialIndex"_s << QVariant(0);
}

void TestMessageBubbles::openers()
{
    QFETCH(QJsonObject, content);
    QFETCH(QString, contentItem);
    QFETCH(QString, route);
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    openRows({content});
    QQuickItem *item = rowItem(0, contentItem);
    QVERIFY(item);
    const int depth = m_f->rootNavigator()->depth();
    clickCentre(item);
    // That nothing happens cannot be awaited, so the scene is given time to settle before the
    // depth is compared with the one noted before the click.
    if (property.isEmpty()) {
        // A frame later nothing has been pushed.
        settle();
        QCOMPARE(m_f->rootNavigator()->depth(), depth);
        return;
    }
    if (contentItem == "imageContent"_L1) {
        // The gallery lies over the pages instead of being pushed.
        QQuickItem *gallery = nullptr;
        QTRY_VERIFY((gallery = MediaPreviewLauncher::activeOverlayEntry()));
        QCOMPARE(m_f->rootNavigator()->depth(), depth);
        QCOMPARE(gallery->property(property.toUtf8().constData()), value);
        // The gallery sits in the overlay and not in the navigator, so it is removed by hand. Left
        // in place, it could be mistaken for the one a later case opens.
        OverlayLayer::removeEntry(gallery);
        return;
    }
    QTRY_COMPARE(m_f->rootNavigator()->depth(), depth + 1);
    QQuickItem *page = m_f->rootNavigator()->pageAt(depth);
    if (!route.isEmpty()) QCOMPARE(m_f->routeNames().constLast(), route);
    QVariant shown = page->property(property.toUtf8().constData());
    // A QML var property can read back as a QJSValue, which would not compare equal to the
    // expected map. Unwrapping it gives a plain variant first.
    if (shown.metaType() == QMetaType::fromType<QJSValue>()) shown = shown.value<QJSValue>().toVariant();
    if (shown.metaType() == QMetaType::fromType<ContactModel>()) {
        // The contact page gets a stand-alone contact of the card's user.
        const ContactModel contact = shown.value<ContactModel>();
        // The expected value is the user's id. The contact's own id must be empty, which tells a
        // contact made from a card apart from a saved one.
        QCOMPARE(contact.user.objectId, value.toString());
        QCOMPARE(contact.objectId, QString());
        return;
    }
    QCOMPARE(shown, value);
}

void TestMessageBubbles::theGalleryOfAChatRecord()
{
    // A record, newest first as forwarded: a text, a video, a file, two pictures.
    QJsonArray items;
    // Positions matter here: entries 0 and 4 are pictures and 2 is a video, while 1 and 3 must be
    // left out. Each address carries its index, so the gallery's order can be read from the
    // addresses: 4, 2, 0. Entry 0, the one tapped, therefore ends up at index 2.
    const QStringList kinds{u"image"_s, u"file"_s, u"video"_s, u"text"_s, u"image"_s};
    for (int i = 0; i < kinds.size(); ++i)
        items.append(QJsonObject{{u"userId"_s, u"u-han"_s},
                                 {u"content"_s, QJsonObject{{u"type"_s, kinds.at(i)},
                                                            {u"url"_s, u"record/%1"_s.arg(i)},
                                                            {u"text"_s, u"第%1条"_s.arg(i)}}}});
    openRows({QJsonObject{{u"type"_s, u"chatRecord"_s}, {u"title"_s, u"记录"_s}, {u"messages"_s, items}}});
    const int depth = m_f->rootNavigator()->depth();
    clickCentre(rowItem(0, u"chatRecordContent"_s));
    QTRY_COMPARE(m_f->rootNavigator()->depth(), depth + 1);
    QQuickItem *recordPage = m_f->rootNavigator()->pageAt(depth);
    // The record's second picture (entry 0): the last of the gallery.
    QQuickItem *picture = nullptr;
    QTRY_VERIFY((picture = itemNamed(itemNamed(recordPage, u"messageRow_chatRecord_0"_s), u"imageContent"_s)));
    // Its tap, as assistive technology presses it (in this scene a synthetic
    // click does not reach a page pushed over the list of the test's own).
    QMetaObject::invokeMethod(picture, "activate");
    QQuickItem *gallery = nullptr;
    QTRY_VERIFY((gallery = MediaPreviewLauncher::activeOverlayEntry()));
    // The depth is still only one above the chat, the record page itself, so the gallery was laid
    // over it and not pushed.
    QCOMPARE(m_f->rootNavigator()->depth(), depth + 1);
    QStringList urls;
    for (const QVariant &message : gallery->property("messages").toList())
        urls.append(message.value<MessageModel>().content.value("url"_L1).toString());
    // Only pictures and videos, in the reverse of the record's order.
    QCOMPARE(urls, (QStringList{u"record/4"_s, u"record/2"_s, u"record/0"_s}));
    QCOMPARE(gallery->property("initialIndex").toInt(), 2);
    OverlayLayer::removeEntry(gallery);
}

// Recalls the user's own message through the provider, then clicks the chip that replaces it. The
// original text must come back through editTextInput, so it has to survive the recall. The spy is
// created before the click, or the signal could be missed.
void TestMessageBubbles::reEditPutsTheTextBack()
{
    openRows({QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"他的"_s}},
              QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"说错了"_s}}});
    const MessageModel own = m_f->chat->messages(rowsChatId()).constFirst();
    QVERIFY(runTask(m_f->chat->revokeMessage(rowsChatId(), own.objectId)));
    QQuickItem *chip = nullptr;
    QTRY_VERIFY((chip = rowItem(0, u"reEditChip"_s)));
    QCOMPARE(rowItem(0, u"systemText"_s)->property("text").toString(), u"你撤回了一条消息"_s);
    QSignalSpy restored(m_f->chat.get(), &ChatProvider::editTextInput);
    clickCentre(chip);
    QTRY_COMPARE(restored.size(), 1);
    QCOMPARE(restored.constFirst().constFirst().toString(), u"说错了"_s);
}

// Opens a text menu and a picture menu in turn and saves a picture of each in the temporary
// directory. The images are for looking at: only the saving is checked, not what they show.
void TestMessageBubbles::screenshotsOfBothMenus()
{
    openRows({QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"一条可以复制的消息"_s}},
              QJsonObject{{u"type"_s, u"image"_s}, {u"url"_s, u"image/a.png"_s}}});
    const QString shots = QDir::temp().filePath(u"brevant-chat-screens"_s);
    QDir().mkpath(shots);
    const auto openAndGrab = [&](int row, const QString &name) {
        QQuickItem *gestures = rowItem(row, u"bubbleGestures"_s);
        QVERIFY(gestures);
        QTest::mouseClick(m_f->scene.window(), Qt::RightButton, {},
                          gestures->mapToScene(QPointF(4, gestures->height() / 2)).toPoint());
        QTRY_VERIFY(menuTile(u"转发"_s));
        // Once the card has faded in.
        QQuickItem *barrier = itemNamed(m_f->scene.window()->contentItem(), u"messageMenuBarrier"_s);
        QVERIFY(barrier);
        // A grab taken during the fade would show a half-transparent card, so full opacity is
        // awaited first and the scene then settles.
        QTRY_COMPARE(barrier->parentItem()->opacity(), 1.0);
        settle();
        QVERIFY(m_f->scene.window()->grabWindow().save(QDir(shots).filePath(name)));
        clickCentre(itemNamed(m_f->scene.window()->contentItem(), u"messageMenuBarrier"_s));
        // The second call needs the menu gone, otherwise its right click would land on the barrier
        // and not on the next bubble.
        QTRY_VERIFY(menuLabels().isEmpty());
    };
    // The row numbers run against the order of the contents above: the text was given first and is
    // row 1, the picture last and is row 0.
    openAndGrab(1, u"message-menu-text.png"_s);
    openAndGrab(0, u"message-menu-media.png"_s);
}

// The Q_OBJECT class is defined in a source file and not in a header, so the moc output has to be
// included after it for the signals and slots to link.
BREVANT_TEST_MAIN(TestMessageBubbles)
#include "tst_message_bubbles.moc"
