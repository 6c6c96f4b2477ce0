/*
 * Follows a message from its JSON content to the full-screen page. The first two tests need no
 * server: one compares the Markdown made for each kind, the other loads the styled HTML into a
 * QTextDocument and reads the formats back. The other three build a fixture with a fake server, a
 * file cache and a window, and two of them open the page through openViewer(). Two of them also
 * hand parts of that fixture to process-wide objects, and cleanup() takes these back after each
 * test.
 */
#include "core/models/message_model.h"
#include "core/navigation/navigator_state.h"
#include "desktop_open_recorder.h"
#include "features/chat/widgets/fullscreen_message_markdown.h"
#include "features/chat/widgets/fullscreen_message_viewer_text.h"
#include "file_saving_fixture.h"
#include "media_pictures.h"
#include "navigator_scene.h"
#include "quick_item_lookup.h"
#include "shared/widgets/image_sources.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {
// The type is inserted last and so replaces any "type" already in `more`.
QJsonObject viewerContent(const QString &type, const QJsonObject &more = {})
{
    QJsonObject content = more;
    content.insert(u"type"_s, type);
    return content;
}

// The text of the first block of `html` that holds `text`, with its format; an invalid block when none does.
QTextBlock viewerBlockHolding(const QTextDocument &document, const QString &text)
{
    // Blocks come in document order, so a search word must not occur in an earlier block; 进展, for
    // example, stands only in its own heading.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (block.text().contains(text)) return block;
    return {};
}

int viewerPixelSize(const QTextBlock &block)
{
    // Reads the size set in pixels, which Qt keeps apart from a point size; without one the result
    // is 0. Only the first fragment is looked at, so this suits styles that cover a whole block.
    return block.begin().fragment().charFormat().property(QTextFormat::FontPixelSize).toInt();
}

// One sample for several tests: three heading levels, bold, italic, a list, a quote, inline code,
// a link and raw tags. The tests find their places by these words, so a change of wording here
// must be made there too.
constexpr auto kLongMarkdown = R"(# 周报

本周完成了**消息文件操作**与*全屏预览*。

## 进展

- 下载到本地
- 另存为
- 复制文件

> 引用：请在周五前提交。

行内代码 `fileKey` 与链接 [文档](https://docs.example.test/a)。

### 备注

<b>x</b> 保持原样。
)";
} // namespace

// Writes down the web addresses the desktop is asked to open, so that none is.
class ViewerLinkRecorder : public QObject
{
    Q_OBJECT
public:
    // The handler is called by slot name, so open() must remain a slot taking a QUrl. It covers
    // https for the whole process, the scheme of the link in the sample.
    ViewerLinkRecorder() { QDesktopServices::setUrlHandler(u"https"_s, this, "open"); }
    ~ViewerLinkRecorder() override { QDesktopServices::unsetUrlHandler(u"https"_s); }
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// The full-screen message viewer: the Markdown of each kind, its styles and
// what stays text, and the page itself in a real window under Xvfb over the
// fake server: how it opens and closes, what assistive technology reads, and
// a link that does nothing when tapped.
class TestFullscreenMessageViewer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void markdownByKind_data();
    void markdownByKind();
    void stylesAndTextKeptAsWritten();
    void picturesLoadFromTheServer();
    void pageOpensClosesAndKeepsLinksInert();
    void aPictureMessageShowsThePictureFromTheServer();

private:
    // Shows the window, opens the viewer on `message` and waits until it has risen into place; the viewer's page.
    QQuickItem *openViewer(const MessageModel &message);

    QTemporaryDir m_settingsDir;
    // Created by the tests that need a server or a window. It stays null in the others, where the
    // reset in cleanup() does nothing.
    std::unique_ptr<FileSavingFixture> m_f;
    // The navigator's depth before the viewer opens, which is also the viewer's index: with 1 page
    // below, the viewer is pageAt(1) and the depth becomes 2.
    int m_baseDepth = 0;
};

void TestFullscreenMessageViewer::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_fullscreen_message_viewer"_s);
}

void TestFullscreenMessageViewer::cleanup()
{
    // Both objects hold pointers into the fixture and outlive it, so they are cleared before it is
    // destroyed. This runs after a failed test as well.
    FullscreenMessageViewerText::setFileManagerForTesting(nullptr);
    ImageSources::instance().setApiService(nullptr);
    m_f.reset();
}

QQuickItem *TestFullscreenMessageViewer::openViewer(const MessageModel &message)
{
    QQuickWindow *window = m_f->scene.window();
    // A fixed size keeps the text's wrapping and the screenshot alike from run to run, and low
    // enough for the long sample to need scrolling.
    window->resize(480, 720);
    window->show();
    // Each wait that runs out returns null, so callers must check the result before they use the
    // page.
    if (!QTest::qWaitForWindowExposed(window)) return nullptr;
    NavigatorState *navigator = sceneRootNavigator(window);
    m_baseDepth = navigator->depth();
    FullscreenMessageViewerText::create(nullptr, nullptr)->open(m_f->page(), QVariant::fromValue(message));
    // The page may be pushed some event loop turns after open() returns.
    if (!QTest::qWaitFor([&] { return navigator->depth() == m_baseDepth + 1; })) return nullptr;
    QQuickItem *viewer = navigator->pageAt(m_baseDepth);
    // It rises from one page height below and settles in place.
    if (!QTest::qWaitFor([viewer] { return viewer->property("entrance").toDouble() == 0.0; })) return nullptr;
    return viewer;
}

void TestFullscreenMessageViewer::markdownByKind_data()
{
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QString>("markdown");

    QTest::newRow("text as it is") << viewerContent(u"text"_s, {{u"text"_s, u"# 标题\n正文"_s}}) << u"# 标题\n正文"_s;
    QTest::newRow("no type reads as text") << QJsonObject{{u"text"_s, u"hi"_s}} << u"hi"_s;
    // The Markdown keeps the key as stored; a local file takes its place only later, in htmlFor().
    QTest::newRow("image: its stored url")
        << viewerContent(u"image"_s, {{u"url"_s, u"image/2026/a.png"_s}}) << u"![图片](image/2026/a.png)"_s;
    QTest::newRow("video") << viewerContent(u"video"_s, {{u"url"_s, u"video/v.mp4"_s}}) << u"**视频**\n\nvideo/v.mp4"_s;
    // Unlike a video or a file, a voice message does not print its url.
    QTest::newRow("voice") << viewerContent(u"audio"_s, {{u"url"_s, u"audio/v.m4a"_s}}) << u"**语音消息**"_s;
    QTest::newRow("file: name and url as stored")
        << viewerContent(u"file"_s, {{u"fileName"_s, u"报告.pdf"_s}, {u"url"_s, u"file/r.pdf"_s}})
        << u"**文件:** 报告.pdf\n\nfile/r.pdf"_s;
    // With no name and no url the label still keeps its trailing space and the paragraph break,
    // unlike a location, which drops an empty address.
    QTest::newRow("file without anything") << viewerContent(u"file"_s) << u"**文件:** \n\n"_s;
    QTest::newRow("music: title and singer")
        << viewerContent(u"music"_s, {{u"title"_s, u"晴天"_s}, {u"singer"_s, u"周杰伦"_s}})
        << u"**音乐:** 晴天\n\n周杰伦"_s;
    QTest::newRow("contact card") << viewerContent(u"user"_s, {{u"user"_s, QJsonObject{{u"nickname"_s, u"韩梅梅"_s}}}})
                                  << u"**名片:** 韩梅梅"_s;
    // The word 通话 is appended to the call type, so 视频 gives 视频通话; a missing type is filled in as
    // 未知.
    QTest::newRow("call with its type") << viewerContent(u"call"_s, {{u"callType"_s, u"视频"_s}})
                                        << u"**通话记录:** 视频通话"_s;
    QTest::newRow("call without callType") << viewerContent(u"call"_s) << u"**通话记录:** 未知通话"_s;
    QTest::newRow("location with address")
        << viewerContent(u"location"_s, {{u"name"_s, u"天安门"_s}, {u"address"_s, u"北京市东城区"_s}})
        << u"**位置:** 天安门\n\n北京市东城区"_s;
    QTest::newRow("location without address: no empty paragraph")
        << viewerContent(u"location"_s, {{u"name"_s, u"天安门"_s}, {u"address"_s, u""_s}}) << u"**位置:** 天安门"_s;
    QTest::newRow("location without name") << viewerContent(u"location"_s) << u"**位置:** 位置"_s;
    // QJsonObject keeps its keys sorted, hence big, half, type whatever the order of insertion.
    // 1e300 is far beyond any 64-bit integer, so a conversion to an integer could not print it.
    QTest::newRow("unknown kind with a huge and a fractional number")
        << viewerContent(u"vote"_s, {{u"big"_s, 1e300}, {u"half"_s, 0.5}}) << u"{big: 1e+300, half: 0.5, type: vote}"_s;
    // This is not JSON: keys and strings have no quotes, and the whole number 3 is written without
    // a decimal part.
    QTest::newRow("unknown kind: the map's plain text")
        << viewerContent(u"vote"_s, {{u"count"_s, 3}, {u"options"_s, QJsonArray{u"a"_s, u"b"_s}}})
        << u"{count: 3, options: [a, b], type: vote}"_s;
}

void TestFullscreenMessageViewer::markdownByKind()
{
    QFETCH(QJsonObject, content);
    QFETCH(QString, markdown);
    QCOMPARE(FullscreenMessageMarkdown::markdownFor(content), markdown);
}

void TestFullscreenMessageViewer::stylesAndTextKeptAsWritten()
{
    // Text and secondary colours differ, so a quote painted in the body colour is noticed.
    const QColor text(u"#303133"_s);
    const QColor secondary(u"#606266"_s);
    QTextDocument document;
    // Reading the formats from a QTextDocument checks what Qt's rich text keeps of the styles,
    // since it supports only a part of CSS.
    document.setHtml(FullscreenMessageMarkdown::styledHtml(QString::fromUtf8(kLongMarkdown),
                                                           {text, secondary, QColor(u"#EEEEEE"_s)}));

    const QTextBlock heading1 = viewerBlockHolding(document, u"周报"_s);
    // Heading levels 1 to 3 step down by 4 pixels, 28, 24 and 20, all above the body's 18.
    QCOMPARE(viewerPixelSize(heading1), 28);
    QVERIFY(heading1.begin().fragment().charFormat().font().bold());
    QCOMPARE(viewerPixelSize(viewerBlockHolding(document, u"进展"_s)), 24);
    QCOMPARE(viewerPixelSize(viewerBlockHolding(document, u"备注"_s)), 20);

    const QTextBlock paragraph = viewerBlockHolding(document, u"本周完成了"_s);
    QCOMPARE(viewerPixelSize(paragraph), 18);
    // 180 is a percentage only together with the ProportionalHeight type checked next; under
    // another type the same number would be a height in pixels.
    QCOMPARE(paragraph.blockFormat().lineHeight(), 180.0);
    QCOMPARE(paragraph.blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
    QCOMPARE(paragraph.begin().fragment().charFormat().foreground().color(), text);

    const QTextBlock quote = viewerBlockHolding(document, u"引用"_s);
    QVERIFY(quote.begin().fragment().charFormat().fontItalic());
    QCOMPARE(quote.begin().fragment().charFormat().foreground().color(), secondary);

    // A block is split into fragments wherever the format changes, so the code word is a fragment
    // of its own. The flag stays false both when that fragment is missing and when its background
    // differs.
    bool codeOnGrey = false;
    for (auto it = viewerBlockHolding(document, u"行内代码"_s).begin(); !it.atEnd(); ++it)
        if (it.fragment().text() == u"fileKey"_s)
            codeOnGrey = it.fragment().charFormat().background().color() == QColor(u"#EEEEEE"_s);
    QVERIFY(codeOnGrey);

    // Markup in a peer's text is shown as typed, not interpreted.
    const QTextBlock raw = viewerBlockHolding(document, u"保持原样"_s);
    // Had the tags been interpreted, the block's plain text would start with "x" and its first
    // fragment would be bold.
    QVERIFY2(raw.text().startsWith(u"<b>x</b>"_s), qPrintable(raw.text()));
    QVERIFY(!raw.begin().fragment().charFormat().font().bold());
}

void TestFullscreenMessageViewer::picturesLoadFromTheServer()
{
    m_f = std::make_unique<FileSavingFixture>();
    QVERIFY(m_f->start());
    ImageSources::instance().setApiService(&m_f->chat.session.api);
    FullscreenMessageViewerText::setFileManagerForTesting(m_f->fileManager.get());
    FullscreenMessageViewerText *viewer = FullscreenMessageViewerText::create(nullptr, nullptr);
    // Each call builds the HTML anew, so the same message can give another result once its picture
    // is in the cache.
    const auto htmlOf = [viewer](const QJsonObject &content) {
        MessageModel message;
        message.content = content;
        return viewer->htmlFor(QVariant::fromValue(message), Qt::black, Qt::gray, Qt::lightGray);
    };
    const QJsonObject picture = viewerContent(u"image"_s, {{u"url"_s, u"image/2026/a.png"_s}});
    // Not cached yet: nothing for the text view to load by itself.
    QVERIFY2(!htmlOf(picture).contains(u"<img"_s), qPrintable(htmlOf(picture)));
    // Cached under its full server address: shown from there.
    const QString cached = m_f->fileManager->generateLocalPath(
        CacheFileType::image, m_f->chat.session.api.parseFileURL(u"image/2026/a.png"_s));
    QVERIFY(QDir().mkpath(QFileInfo(cached).absolutePath()));
    QFile file(cached);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Three bytes that are no real picture are enough: the test looks only at the address in the
    // HTML and decodes nothing.
    file.write("png");
    // Closing writes the buffered bytes out before the next call looks for the file.
    file.close();
    QVERIFY2(htmlOf(picture).contains(u"src=\""_s + QUrl::fromLocalFile(cached).toString() + u'"'),
             qPrintable(htmlOf(picture)));

    // A picture in a peer's text never names a file of this machine.
    const QJsonObject peer = viewerContent(u"text"_s, {{u"text"_s, u"![x](file:///etc/hostname)"_s}});
    // Looks for the start of the path, so the check holds whatever is put in the picture's place.
    QVERIFY2(!htmlOf(peer).contains(u"file:///etc"_s), qPrintable(htmlOf(peer)));
}

void TestFullscreenMessageViewer::pageOpensClosesAndKeepsLinksInert()
{
    // Both recorders are in place before the page exists, so nothing it opens can slip past them.
    DesktopOpenRecorder desktop;
    ViewerLinkRecorder links;
    m_f = std::make_unique<FileSavingFixture>();
    QVERIFY(m_f->start());
    MessageModel message;
    message.objectId = u"m-long"_s;
    // Three copies make the text taller than the window, which the contentHeight check below
    // relies on.
    message.content = viewerContent(u"text"_s, {{u"text"_s, QString::fromUtf8(kLongMarkdown).repeated(3)}});

    QQuickItem *viewer = openViewer(message);

    QVERIFY(viewer);
    QQuickWindow *window = m_f->scene.window();
    NavigatorState *navigator = sceneRootNavigator(window);
    const int depth = m_baseDepth;
    QQuickItem *body = itemNamed(viewer, u"viewerText"_s);
    QVERIFY(body);
    QCOMPARE(body->property("readOnly").toBool(), true);
    QCOMPARE(body->property("selectByMouse").toBool(), true);
    // The link search below subtracts this same 16; a change of padding must be made in both
    // places.
    QCOMPARE(body->property("padding").toReal(), 16.0);
    QVERIFY(itemNamed(viewer, u"viewerScroller"_s)->property("contentHeight").toReal() > viewer->height());
    QCOMPARE(itemNamed(viewer, u"appBarTitle"_s)->property("text").toString(), u"预览"_s);

    // Assistive technology finds the close button by its purpose.
    const QStringList entries = accessibleEntries(window);
    // An entry is the role's number, a colon and the accessible name, so this finds a button named
    // 关闭 and not just any item with that name.
    QVERIFY2(entries.contains(u"%1:关闭"_s.arg(int(QAccessible::Button))), qPrintable(entries.join(u'\n')));

    QTest::qWait(50);
    const QString shots = QDir::temp().filePath(u"brevant-chat-screens"_s);
    QDir().mkpath(shots);
    // The picture is left in the temporary folder for a person to look at; the test checks only
    // that it could be saved.
    QVERIFY(window->grabWindow().save(QDir(shots).filePath(u"fullscreen-message-viewer.png"_s)));

    // A tap on the link opens nothing and leaves the page where it is.
    QString plain;
    // The plain text is needed because its indexes are the positions positionToRectangle() takes;
    // indexes into the HTML would be shifted by the tags.
    QVERIFY(QMetaObject::invokeMethod(body, "getText", Q_RETURN_ARG(QString, plain), Q_ARG(int, 0),
                                      Q_ARG(int, body->property("length").toInt())));
    // The sample is repeated, and indexOf() gives the first copy, the one nearest the top of the
    // page.
    const int position = int(plain.indexOf(u"文档"_s));
    QVERIFY(position > 0);
    QRectF rect;
    QVERIFY(QMetaObject::invokeMethod(body, "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, position)));
    // A point on the link's first character. linkAt() of Qt 6.4 takes its point without the padding.
    QPointF inBody;
    QString link;
    // The cursor rectangle may be taller than the part that answers as a link, so the point moves
    // down 2 pixels at a time until one does. A point at (20, 40) in the item is asked for as
    // linkAt(4, 24).
    for (qreal dy = 0; dy < rect.height() && link.isEmpty(); dy += 2) {
        inBody = QPointF(rect.x() + 4, rect.y() + dy);
        QVERIFY(QMetaObject::invokeMethod(body, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, inBody.x() - 16),
                                          Q_ARG(qreal, inBody.y() - 16)));
    }
    QCOMPARE(link, u"https://docs.example.test/a"_s);
    // The click uses the point with the padding still in it, since mapToScene() counts from the
    // item's corner.
    QTest::mouseClick(window, Qt::LeftButton, {}, body->mapToScene(inBody).toPoint());
    QTest::qWait(100);
    // Three ways out are ruled out: the https handler, the desktop recorder and a page pushed or
    // popped by the tap.
    QCOMPARE(links.opened, QList<QUrl>());
    QCOMPARE(desktop.opened(), QStringList());
    QCOMPARE(navigator->depth(), depth + 1);

    // The close button pops the page, pressed as assistive technology presses it.
    QQuickItem *close = itemNamed(viewer, u"viewerCloseButton"_s);
    QVERIFY(close);
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(close);
    // Either pointer can be null, for an item without an accessible interface or one without
    // actions.
    QVERIFY(button && button->actionInterface());
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Waits, as the page need not be gone when the action returns.
    QTRY_COMPARE(navigator->depth(), depth);
}

void TestFullscreenMessageViewer::aPictureMessageShowsThePictureFromTheServer()
{
    m_f = std::make_unique<FileSavingFixture>();
    QVERIFY(m_f->start());
    ImageSources::instance().setApiService(&m_f->chat.session.api);
    FullscreenMessageViewerText::setFileManagerForTesting(m_f->fileManager.get());
    const QString key = u"image/2026/red.png"_s;
    const QColor red(220, 30, 30);
    // The picture is on the server before the page opens, because the page asks for it by itself.
    m_f->serve(key, MediaPictures::png(QSize(200, 120), red));
    MessageModel message;
    message.objectId = u"m-picture"_s;
    // The server path as stored in the message.
    message.content = viewerContent(u"image"_s, {{u"url"_s, key}});

    QQuickItem *viewer = openViewer(message);
    QVERIFY(viewer);
    QQuickWindow *window = m_f->scene.window();

    // The picture arrives from the server and is drawn inside the text.
    const auto showsRed = [window, red] {
        // Takes a new screenshot at each try. A 200 by 120 picture at full size holds about 50 by
        // 30 of the sampled points, so steps of 4 pixels cannot miss it. The exact colour match
        // works because PNG is lossless and the picture has a single colour.
        const QImage shot = window->grabWindow();
        for (int y = 0; y < shot.height(); y += 4)
            for (int x = 0; x < shot.width(); x += 4)
                if (shot.pixelColor(x, y) == red) return true;
        return false;
    };
    // The fetch, the write to the cache and a new layout of the text must all finish first, so
    // this waits longer than the 5 seconds QTRY_VERIFY allows.
    QTRY_VERIFY_WITH_TIMEOUT(showsRed(), 10000);
    // Fetched once into the picture cache, every view of the file told, and shown from there.
    const QString cached = m_f->fileManager->generateLocalPath(CacheFileType::image, key);
    QVERIFY(QFileInfo::exists(cached));
    // The text is built again once the file has arrived; the count shows that this did not fetch
    // it a second time.
    QCOMPARE(m_f->fileGets(), 1);
    QCOMPARE(m_f->chat.store->cacheStatusCounter(), 1);
    QVERIFY(viewer->property("html").toString().contains(QUrl::fromLocalFile(cached).toString()));
}

BREVANT_TEST_MAIN(TestFullscreenMessageViewer)
#include "tst_fullscreen_message_viewer.moc"
