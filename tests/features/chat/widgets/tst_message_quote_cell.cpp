/*
 * Checks how a quoted message turns into the text and previews of a quote card. One group of tests
 * passes plain values to the static functions of MessageQuoteCellContent and compares the returned
 * strings. The other builds QML items inside the running chat page, feeds them a MessageModel
 * through a property, and inspects or clicks what appears. A fresh chat session surrounds each
 * data row, and the tests that need the pair of cells call buildCells() before setting the quoted
 * message on it.
 */
#include "../chat_page_fixture.h"
#include "../sample_chat_message.h"
#include "core/models/cache_file_extension_info.h"
#include "features/chat/widgets/message_quote_cell_content.h"
#include "features/chat/widgets/message_types/file_message_texts.h"
#include "quick_item_lookup.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <QAccessible>
#include <QDir>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

// The quote card: who sent the quoted message, its file's name, extension
// and size, and in a real window the preview of each kind, own and other,
// what a tap on the card runs, and the pending quote's close button; and
// that neither it nor the message cards hold a Qt Quick Layout.
class TestMessageQuoteCell : public QObject, private ChatPageFixture
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each data row, so counters and bound messages never
    // carry over from one row to the next.
    void init() { QVERIFY(startChatSession()); }
    void cleanup()
    {
        // The cells were created by the scene's engine and hang under its home page, so they go
        // before the session is stopped. In tests that built none the pointer is null and the
        // reset does nothing.
        m_cells.reset();
        stopChatSession();
    }

    // Qt Test pairs a slot with its table through the _data suffix, so renaming one means renaming
    // the other.
    void senderNames_data();
    void senderNames();
    void extensions_data();
    void extensions();
    void sizeTexts_data();
    void sizeTexts();
    void fileNames_data();
    void fileNames();

    void previewsByKind_data();
    void previewsByKind();
    void anotherUsersImageNeverUsesItsPath();
    void cardTapsByKind_data();
    void cardTapsByKind();
    void pendingQuoteKeepsRoomForItsCloseButton();
    void rowViewsHoldNoLayouts_data();
    void rowViewsHoldNoLayouts();
    void screenshotsOfEveryKind();

private:
    // The own id that quoted() gives a message, which the page's signed-in user must match for the
    // card to answer 我.
    static QString selfId() { return SessionFixture::liLei().objectId; }
    static MessageModel quoted(const QJsonObject &content, bool own, const QString &nickname = u"韩梅梅"_s);
    // Two cells side by side: `first` with onTap and no onClose, `pending`
    // with both; each given `message` and told whether the reply is own.
    void buildCells();
    // Reads one of the QML root's aliases by name. buildCells() must have run, since m_cells is
    // null before it; a name that the root lacks gives a null item.
    QQuickItem *cell(const char *name) const { return m_cells->property(name).value<QQuickItem *>(); }
    void clickCentre(QQuickItem *item);

    // Sole owner of the QML root. Its parent item only places it in the scene and would not delete
    // it.
    std::unique_ptr<QQuickItem> m_cells;
};

// Builds the message to be quoted, with a fixed conversation, id and local time so that only
// content and sender vary.
MessageModel TestMessageQuoteCell::quoted(const QJsonObject &content, bool own, const QString &nickname)
{
    MessageModel m = sampleChatMessage(u"c-quote"_s, u"m-quoted"_s,
                                       QDateTime(QDate(2026, 6, 1), QTime(9, 30), Qt::LocalTime), content);
    // Ownership is expressed through the user id alone. The nickname stays 韩梅梅 even on an own
    // message, so a card reading 我 must have compared ids.
    m.userId = own ? selfId() : u"u-han"_s;
    m.nickname = nickname;
    return m;
}

void TestMessageQuoteCell::senderNames_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("currentUserId");
    QTest::addColumn<QString>("expected");
    QTest::newRow("own message: 我 even with a nickname") << u"u1"_s << u"李雷"_s << u"u1"_s << u"我"_s;
    QTest::newRow("another's: the nickname") << u"u2"_s << u"韩梅梅"_s << u"u1"_s << u"韩梅梅"_s;
    QTest::newRow("another's without a nickname: 对方") << u"u2"_s << QString() << u"u1"_s << u"对方"_s;
    // Both ids are empty here and therefore equal, yet the message must not count as own: the
    // expected name is the nickname, not 我.
    QTest::newRow("nobody signed in is nobody's own") << QString() << u"韩梅梅"_s << QString() << u"韩梅梅"_s;
}

void TestMessageQuoteCell::senderNames()
{
    QFETCH(QString, userId);
    QFETCH(QString, nickname);
    QFETCH(QString, currentUserId);
    QFETCH(QString, expected);
    MessageModel m;
    m.userId = userId;
    m.nickname = nickname;
    QCOMPARE(MessageQuoteCellContent::senderNameOf(m, currentUserId), expected);
}

void TestMessageQuoteCell::extensions_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("icon");
    QTest::newRow("upper case is lowered, PDF look") << u"report.PDF"_s << u".pdf"_s << u"picture_as_pdf"_s;
    // A last dot with nothing after it yields an empty string, not ".", so the icon lookup falls
    // to the generic look.
    QTest::newRow("a dot at the end: none, generic look") << u"a."_s << QString() << u"insert_drive_file"_s;
    QTest::newRow("no dot") << u"README"_s << QString() << u"insert_drive_file"_s;
    // Only the part after the final dot counts: ".zip", not ".2026.zip", and in lower case.
    QTest::newRow("the last dot counts") << u"logs.2026.ZIP"_s << u".zip"_s << u"folder_zip"_s;
}

void TestMessageQuoteCell::extensions()
{
    QFETCH(QString, fileName);
    QFETCH(QString, extension);
    QFETCH(QString, icon);
    QCOMPARE(MessageQuoteCellContent::extensionOf(fileName), extension);
    // The icon is looked up from the expected extension rather than the computed one, so a wrong
    // extension and a wrong icon show up as separate failures.
    QCOMPARE(CacheFileExtensionInfo::forExtension(extension).icon, icon);
}

void TestMessageQuoteCell::sizeTexts_data()
{
    QTest::addColumn<QJsonValue>("fileSize");
    QTest::addColumn<QString>("text");
    // Zero and negative numbers still come out of sizeOf() as values, 0 and -5; it is sizeTextOf()
    // that turns them into an empty text.
    QTest::newRow("0: none") << QJsonValue(0) << QString();
    QTest::newRow("negative: none") << QJsonValue(-5) << QString();
    QTest::newRow("1023 B") << QJsonValue(1023) << u"1023 B"_s;
    QTest::newRow("1024 → 1.0 KB") << QJsonValue(1024) << u"1.0 KB"_s;
    QTest::newRow("1048576 → 1.0 MB") << QJsonValue(1048576) << u"1.0 MB"_s;
    // 2048.9 is cut to 2048, and 2048 / 1024 gives 2.0. The text would read the same uncut, so
    // here it is the comparison of the size itself that shows the cut.
    QTest::newRow("a real number is cut: 2048.9 → 2.0 KB") << QJsonValue(2048.9) << u"2.0 KB"_s;
    // Rounding would give 1024 and so "1.0 KB"; cutting gives 1023, which stays below the step to
    // KB.
    QTest::newRow("1023.9 stays in bytes") << QJsonValue(1023.9) << u"1023 B"_s;
    QTest::newRow("past 64 bits: none") << QJsonValue(1e300) << QString();
    QTest::newRow("a text is no size") << QJsonValue(u"2048"_s) << QString();
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QString();
}

// Checks the parsed size as well as its text, because an empty text can come from a missing size
// or from one that is zero or negative. The 1e18 limit keeps the expected value's cast valid: a
// qint64 ends near 9.22e18, and casting a double beyond that is undefined.
void TestMessageQuoteCell::sizeTexts()
{
    QFETCH(QJsonValue, fileSize);
    QFETCH(QString, text);
    const std::optional<qint64> size = MessageQuoteCellContent::sizeOf(fileSize);
    QCOMPARE(MessageQuoteCellContent::sizeTextOf(size), text);
    // Only numbers a file can have count as a size at all.
    if (fileSize.isDouble() && std::abs(fileSize.toDouble()) < 1e18)
        QCOMPARE(size, qint64(fileSize.toDouble()));
    else
        QCOMPARE(size, std::nullopt);
}

void TestMessageQuoteCell::fileNames_data()
{
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("fileName as given") << QJsonObject{{u"fileName"_s, u"报告.docx"_s}, {u"path"_s, u"/x/y.txt"_s}}
                                       << u"报告.docx"_s;
    // A name of spaces only counts as missing, so the search moves on to the path.
    QTest::newRow("blank fileName: the path's last part")
        << QJsonObject{{u"fileName"_s, u"   "_s}, {u"path"_s, u"/home/u/notes.txt"_s}} << u"notes.txt"_s;
    QTest::newRow("no path: the url's last part")
        << QJsonObject{{u"url"_s, u"file/2026/plan.xlsx"_s}} << u"plan.xlsx"_s;
    QTest::newRow("the path wins over the url")
        << QJsonObject{{u"path"_s, u"/tmp/a.pdf"_s}, {u"url"_s, u"file/b.pdf"_s}} << u"a.pdf"_s;
    // After the final slash the last part is empty, and an empty name is replaced by the fixed
    // word just as when nothing is given.
    QTest::newRow("a path ending in / gives nothing: 文件") << QJsonObject{{u"path"_s, u"/tmp/dir/"_s}} << u"文件"_s;
    QTest::newRow("nothing at all: 文件") << QJsonObject{} << u"文件"_s;
}

void TestMessageQuoteCell::fileNames()
{
    QFETCH(QJsonObject, content);
    QFETCH(QString, fileName);
    // The order the rows pin down is a non-blank fileName, then the path, then the url, then 文件.
    QCOMPARE(MessageQuoteCellContent::fileNameOf(content), fileName);
}

// Must run before cell() or any property is set on m_cells. It returns void because QVERIFY leaves
// a function by a bare return, which also means that a failure here ends only this helper and not
// the calling test.
void TestMessageQuoteCell::buildCells()
{
    // Both cells bind to the root's `quoted`, so setting that one property rebinds the two
    // together. They also share the `taps` counter, so a test that counts taps should press only
    // one of them. Only `first` follows `ownReply`.
    static constexpr auto kCells = R"(
import QtQuick
import Brevant
Column {
    x: 20
    y: 80
    spacing: 10
    property var quoted
    property bool ownReply
    property int taps: 0
    property int closes: 0
    property alias first: firstCell
    property alias pending: pendingCell
    MessageQuoteCell { id: firstCell; message: parent.quoted; isOwn: parent.ownReply; onTap: () => parent.taps++ }
    MessageQuoteCell {
        id: pendingCell
        message: parent.quoted
        onTap: () => parent.taps++
        onClose: () => parent.closes++
    }
}
)";
    QQmlComponent component(m_f->scene.engine());
    // The source comes from memory. The URL is never read; it serves as the base for relative
    // paths and as the name in error messages.
    component.setData(QByteArray(kCells), QUrl(u"file:///brevant-test/quote-cells.qml"_s));
    // create() hands the object to the caller. The cast gives null both when compiling failed and
    // when the root is no item, and the next check then prints the component's errors.
    m_cells.reset(qobject_cast<QQuickItem *>(component.create()));
    QVERIFY2(m_cells, qPrintable(component.errorString()));
    // Being under the home page puts the cells in the window, which rendering, clicks and
    // accessibility need.
    m_cells->setParentItem(m_f->homePage());
    // The high z lifts the cells over siblings on the page with a lower one, so that clicks and
    // screenshots reach the cells and not what lies beneath.
    m_cells->setZ(300);
}

void TestMessageQuoteCell::clickCentre(QQuickItem *item)
{
    QVERIFY(item);
    // An item may exist before it has been shown and sized, and the centre of a zero-width item
    // would be its edge, so this waits for both.
    QTRY_VERIFY(item->isVisible() && item->width() > 0);
    // mouseClick() expects window coordinates, hence the mapping from the item's own ones.
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

void TestMessageQuoteCell::previewsByKind_data()
{
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QString>("preview");
    QTest::newRow("text: its line") << QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"你好"_s}} << u"quoteSummary"_s;
    // A missing type must not leave the card empty: it takes the same summary line as "text".
    QTest::newRow("no type reads as text") << QJsonObject{{u"text"_s, u"你好"_s}} << u"quoteSummary"_s;
    QTest::newRow("music: its summary line, no voice view")
        << QJsonObject{{u"type"_s, u"music"_s}, {u"fileName"_s, u"song.mp3"_s}, {u"url"_s, u"music/song.mp3"_s}}
        << u"quoteSummary"_s;
    QTest::newRow("video without thumbnail: the gradient")
        << QJsonObject{{u"type"_s, u"video"_s}, {u"url"_s, u"video/v.mp4"_s}} << u"quoteVideoPlaceholder"_s;
    QTest::newRow("image without any source: the placeholder")
        << QJsonObject{{u"type"_s, u"image"_s}} << u"quoteImagePlaceholder"_s;
    QTest::newRow("image with url: the picture")
        << QJsonObject{{u"type"_s, u"image"_s}, {u"url"_s, u"image/a.png"_s}} << u"quoteImageView"_s;
    QTest::newRow("audio: the voice view")
        << QJsonObject{{u"type"_s, u"audio"_s}, {u"url"_s, u"audio/a.m4a"_s}, {u"duration"_s, 7}} << u"quoteAudio"_s;
    QTest::newRow("file with a source: the live preview")
        << QJsonObject{{u"type"_s, u"file"_s}, {u"url"_s, u"file/a.pdf"_s}, {u"fileName"_s, u"a.pdf"_s}}
        << u"quoteFile"_s;
    // Without a url or a path there is nothing to open, so the name alone picks a different item
    // from the row above.
    QTest::newRow("file without a source: the still row")
        << QJsonObject{{u"type"_s, u"file"_s}, {u"fileName"_s, u"a.pdf"_s}} << u"quoteStaticFile"_s;
}

void TestMessageQuoteCell::previewsByKind()
{
    QFETCH(QJsonObject, content);
    QFETCH(QString, preview);
    buildCells();
    m_cells->setProperty("quoted", QVariant::fromValue(quoted(content, false)));
    QQuickItem *first = cell("first");
    QQuickItem *shown = nullptr;
    // Retries because a preview may be loaded later than the property is set. The assignment
    // inside keeps the item found on the successful try.
    QTRY_VERIFY((shown = itemNamed(first, preview)));
    QVERIFY(shown->isVisible());
    if (preview == u"quoteSummary"_s) {
        const QString summary = shown->property("text").toString();
        QVERIFY2(!summary.isEmpty(), "the summary line is empty");
        // The line must stay narrower than the card, whose limit below is 250: 234 leaves 16 for
        // what surrounds it.
        QVERIFY(shown->width() <= 234);
    }
    QVERIFY(first->width() <= 250);
    QCOMPARE(itemNamed(first, u"quoteSender"_s)->property("text").toString(), u"韩梅梅"_s);
}

void TestMessageQuoteCell::anotherUsersImageNeverUsesItsPath()
{
    buildCells();
    // A path names a file on the sender's own disk. For another user's message it means nothing
    // here, or could hit an unrelated local file, so only the url may be used.
    const QJsonObject content{{u"type"_s, u"image"_s}, {u"path"_s, u"/home/han/a.png"_s}, {u"url"_s, u"image/a.png"_s}};
    m_cells->setProperty("quoted", QVariant::fromValue(quoted(content, false)));
    // The content object is a QObject child of the cell, not a visual item, so findChild() is used
    // and not itemNamed().
    auto *values = cell("first")->findChild<MessageQuoteCellContent *>();
    QVERIFY(values);
    QCOMPARE(values->imagePath(), QString());
    QCOMPARE(values->url(), u"image/a.png"_s);

    // The pointer fetched above is read again on purpose: the cell must update the same object
    // when its message changes. `ownReply` stays unset, so the path appears because of the quoted
    // message's sender, not the side of the reply.
    m_cells->setProperty("quoted", QVariant::fromValue(quoted(content, true)));
    QCOMPARE(values->imagePath(), u"/home/han/a.png"_s);
    QCOMPARE(values->senderName(), u"我"_s);
}

void TestMessageQuoteCell::cardTapsByKind_data()
{
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<int>("taps");
    QTest::newRow("text: the card's tap") << QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"你好"_s}} << 1;
    QTest::newRow("image: the card's tap") << QJsonObject{{u"type"_s, u"image"_s}} << 1;
    // Files and voice messages have controls of their own, so pressing the card must do nothing,
    // even on the header.
    QTest::newRow("file: not the card's") << QJsonObject{{u"type"_s, u"file"_s}, {u"fileName"_s, u"a.pdf"_s}} << 0;
    QTest::newRow("voice: not the card's")
        << QJsonObject{{u"type"_s, u"audio"_s}, {u"url"_s, u"audio/a.m4a"_s}, {u"duration"_s, 3}} << 0;
}

void TestMessageQuoteCell::cardTapsByKind()
{
    QFETCH(QJsonObject, content);
    QFETCH(int, taps);
    buildCells();
    m_cells->setProperty("quoted", QVariant::fromValue(quoted(content, false)));
    settle();
    // On the header, away from the preview's own controls.
    QQuickItem *sender = itemNamed(cell("first"), u"quoteSender"_s);
    clickCentre(sender);
    // A fixed wait, because the rows expecting 0 have no change to poll for: a late tap has to get
    // time to arrive before the count is read.
    QTest::qWait(50);
    QCOMPARE(m_cells->property("taps").toInt(), taps);
    // Assistive technology presses the same way.
    QQuickItem *first = cell("first");
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(first);
    QVERIFY(iface && iface->actionInterface());
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The counter is not reset after the click. For text it goes from 1 to 2, for a file it stays
    // 0.
    QCOMPARE(m_cells->property("taps").toInt(), 2 * taps);
}

void TestMessageQuoteCell::pendingQuoteKeepsRoomForItsCloseButton()
{
    buildCells();
    // Forty wide characters overflow either cell, so the sender label takes the full width allowed
    // and the widths below measure that limit.
    const QString longName = QString(40, u'长');
    m_cells->setProperty("quoted", QVariant::fromValue(quoted(
                                       QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"你好"_s}}, false, longName)));
    settle();
    QQuickItem *plainSender = itemNamed(cell("first"), u"quoteSender"_s);
    QQuickItem *pendingSender = itemNamed(cell("pending"), u"quoteSender"_s);
    QTRY_COMPARE(plainSender->width(), 160.0);
    // 160 - 134 = 26, the same as the least button width checked below. If the button grows, this
    // room has to grow with it or the name will run under it.
    QCOMPARE(pendingSender->width(), 134.0);
    // The button exists in both cells; without an onClose it is merely hidden, so the lookup still
    // finds an item.
    QVERIFY(!itemNamed(cell("first"), u"quoteCloseButton"_s)->isVisible());

    QQuickItem *close = itemNamed(cell("pending"), u"quoteCloseButton"_s);
    QVERIFY(close->isVisible());
    QCOMPARE(close->property("tooltip").toString(), u"取消引用"_s);
    QVERIFY(close->width() >= 26 && close->height() >= 26);
    const QStringList entries = accessibleEntries(m_f->scene.window());
    // Entries are written as the role's number, a colon and the name, so this checks that the
    // button is announced as a button and under its tooltip's text.
    QVERIFY2(entries.contains(u"%1:取消引用"_s.arg(int(QAccessible::Button))), qPrintable(entries.join(u", "_s)));
    clickCentre(close);
    QTRY_COMPARE(m_cells->property("closes").toInt(), 1);
    // Read only after the close has arrived: the button lies on the card, and its click must not
    // also count as a tap on it.
    QCOMPARE(m_cells->property("taps").toInt(), 0);
}

void TestMessageQuoteCell::rowViewsHoldNoLayouts_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QJsonObject>("quotedContent");
    QTest::addColumn<QString>("shown");
    // onClose is given so that the close button is in use too when the item tree is searched.
    const QString quote = u"MessageQuoteCell { onClose: () => {} }"_s;
    QTest::newRow("quote: summary line") << quote << QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"你好"_s}}
                                         << u"quoteSummary"_s;
    QTest::newRow("quote: picture") << quote << QJsonObject{{u"type"_s, u"image"_s}} << u"quoteImage"_s;
    QTest::newRow("quote: file with a source") << quote
                                               << QJsonObject{{u"type"_s, u"file"_s},
                                                              {u"url"_s, u"file/a.pdf"_s},
                                                              {u"fileName"_s, u"a.pdf"_s},
                                                              {u"fileSize"_s, 2048}}
                                               << u"quoteFileName"_s;
    QTest::newRow("quote: file without a source")
        << quote << QJsonObject{{u"type"_s, u"file"_s}, {u"fileName"_s, u"a.pdf"_s}, {u"fileSize"_s, 2048}}
        << u"quoteStaticFile"_s;
    // The cards from here on carry their data inline. Their empty quoted content tells the test
    // not to set a `message`.
    QTest::newRow("location card") << u"LocationMessageWidget { name: \"国贸大厦\"; address: \"建国门外大街1号\" }"_s
                                   << QJsonObject{} << u"locationAddress"_s;
    QTest::newRow("contact card") << u"ContactMessageWidget { user: ({ objectId: \"u-2\", nickname: \"王芳\" }) }"_s
                                  << QJsonObject{} << u"contactNickname"_s;
    QTest::newRow("note card")
        << u"NoteMessageWidget { content: ({ type: \"note\", title: \"周报\", preview: \"评审完成\", mediaCount: 3 }) }"_s
        << QJsonObject{} << u"noteMedia"_s;
    QTest::newRow("chat record card")
        << u"ChatRecordMessageWidget { content: ({ type: \"chatRecord\", title: \"聊天记录\", "
           u"messages: [ { nickname: \"张三\", content: { type: \"text\", text: \"早\" } } ] }) }"_s
        << QJsonObject{} << u"chatRecordCount"_s;
}

void TestMessageQuoteCell::rowViewsHoldNoLayouts()
{
    QFETCH(QString, view);
    QFETCH(QJsonObject, quotedContent);
    QFETCH(QString, shown);
    QQmlComponent component(m_f->scene.engine());
    component.setData(u"import QtQuick\nimport Brevant\n%1\n"_s.arg(view).toUtf8(),
                      QUrl(u"file:///brevant-test/row-view.qml"_s));
    // Declared after the component, so it is destroyed before it, and both are gone before
    // cleanup() stops the session.
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
    QVERIFY2(root, qPrintable(component.errorString()));
    root->setParentItem(m_f->homePage());
    if (!quotedContent.isEmpty()) root->setProperty("message", QVariant::fromValue(quoted(quotedContent, false)));
    // Every part the view shows is there, loaded previews included.
    QTRY_VERIFY(itemNamed(root.get(), shown));

    // A row is bound again and again as the list scrolls; a Layout in it
    // polishes its items once more each time.
    QStringList layouts;
    // A std::function because the lambda calls itself. It follows childItems(), the visual tree,
    // which also reaches items whose QObject parent lies elsewhere.
    const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        // Compared by name since the class is private to Qt Quick Layouts. inherits() also matches
        // its subclasses, such as RowLayout and ColumnLayout, and the class name recorded is the
        // concrete one.
        if (item->inherits("QQuickLayout"))
            layouts << u"%1 \"%2\""_s.arg(QString::fromLatin1(item->metaObject()->className()), item->objectName());
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(root.get());
    // All finds are gathered before failing, so one run names each Layout left in the view.
    QVERIFY2(layouts.isEmpty(), qPrintable(layouts.join(u", "_s)));
}

// Writes five kinds times two sides, ten pictures, for people to look at. It fails only when a
// picture can't be saved; no pixels are compared. The fixed names mean that a new run overwrites
// the last one's.
void TestMessageQuoteCell::screenshotsOfEveryKind()
{
    const QString shots = QDir::temp().filePath(u"brevant-chat-screens"_s);
    QDir().mkpath(shots);
    const QList<std::pair<QString, QJsonObject>> kinds{
        {u"text"_s, {{u"type"_s, u"text"_s}, {u"text"_s, u"明天上午十点开会，记得带上季度报告"_s}}},
        {u"image"_s, {{u"type"_s, u"image"_s}}},
        {u"video"_s, {{u"type"_s, u"video"_s}, {u"url"_s, u"video/v.mp4"_s}}},
        {u"audio"_s, {{u"type"_s, u"audio"_s}, {u"url"_s, u"audio/a.m4a"_s}, {u"duration"_s, 12}}},
        {u"file"_s, {{u"type"_s, u"file"_s}, {u"fileName"_s, u"季度报告.pdf"_s}, {u"fileSize"_s, 2048}}},
    };
    buildCells();
    for (const auto &[name, content] : kinds) {
        for (const bool own : {false, true}) {
            // The two settings are separate: this one makes the quoted message own or another's,
            // the next one tells `first` whose reply it sits in.
            m_cells->setProperty("quoted", QVariant::fromValue(quoted(content, own)));
            m_cells->setProperty("ownReply", own);
            // Bindings and loaded previews need to finish before the window is grabbed, or the
            // picture could show the previous kind.
            settle();
            QVERIFY(m_f->scene.window()->grabWindow().save(
                QDir(shots).filePath(u"quote-%1-%2.png"_s.arg(name, own ? u"own"_s : u"other"_s))));
        }
    }
}

// The Q_OBJECT class is defined in a .cpp, so its moc output has to be included below, after the
// class.
BREVANT_TEST_MAIN(TestMessageQuoteCell)
#include "tst_message_quote_cell.moc"
