/*
 * Checks how server HTML is cleaned, turned into plain text and shown. Two table-driven tests call
 * the conversions directly and compare whole strings; the other two load an HtmlContent into a
 * window through htmlScene() and look up its items by object name. The API host is set before the
 * rows run, because the expected image addresses are built from the same constant. Clicks are
 * checked through URL handlers that record an address in place of opening it.
 */
#include "core/api/api_service.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "shared/widgets/html_content.h"
#include "shared/widgets/html_content_text.h"
#include "test_registry.h"

#include <QDesktopServices>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
const auto kHtmlServer = u"127.0.0.1:9009"_s;

// Records every address something asks the desktop to open.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // setUrlHandler() calls this by its name, so it has to stay a slot that takes one QUrl.
    void open(const QUrl &url) { urls.append(url); }
};

QString htmlScene(const QString &html)
{
    // The HTML lands inside a QML string, so src="x.js" is written as src=\"x.js\". Nothing else
    // is escaped: a backslash in the input would start a QML escape.
    return uR"(
import QtQuick
import QtQuick.Window
import Brevant

Window {
    width: 400
    height: 300
    visible: true

    HtmlContent {
        objectName: "content"
        width: 380
        html: "%1"
        font.pixelSize: 18
    }
}
)"_s.arg(QString(html).replace(u"\""_s, u"\\\""_s));
}
} // namespace

// Server HTML: what is stripped before it is shown, how image sources reach
// the server, the one-line preview text, and a view that runs and opens nothing.
class TestHtmlContent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void prepare_data();
    void prepare();
    void toPlainText_data();
    void toPlainText();
    void nothingLeftTakesNoRoom_data();
    void nothingLeftTakesNoRoom();
    void activeContentRunsAndOpensNothing();
};

void TestHtmlContent::initTestCase()
{
    QVERIFY(ApiService::instance().updateHost(kHtmlServer, false));
}

void TestHtmlContent::prepare_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("prepared");

    const QString files = u"http://"_s + kHtmlServer + u"/im/v1/file/"_s;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("a script element with its code") << u"a<script>alert(1)</script>b"_s << u"ab"_s;
    QTest::newRow("a style element in capitals") << u"a<STYLE type=\"text/css\">p{}</STYLE>b"_s << u"ab"_s;
    // With no closing tag to end the element, just the tag goes and the text after it stays.
    QTest::newRow("an opening script tag alone") << u"a<script src=\"x.js\">b"_s << u"ab"_s;
    // Each iframe ends at its own closing tag; a match running to the last one would take "kept"
    // with it.
    QTest::newRow("two iframes keep the text between them")
        << u"<iframe>1</iframe>kept<iframe>2</iframe>"_s << u"kept"_s;
    QTest::newRow("a closing tag with spaces") << u"a< / form >b"_s << u"ab"_s;
    QTest::newRow("a tag named scripts is not a script") << u"<scripts>x</scripts>"_s << u"<scripts>x</scripts>"_s;
    QTest::newRow("an image on the server") << u"<p><img alt=\"a\" src=\"image/2024/a.png\"></p>"_s
                                            << u"<p><img alt=\"a\" src=\""_s + files + u"image/2024/a.png\"></p>"_s;
    // The leading slash is dropped, as the server prefix already ends in one.
    QTest::newRow("an image with a leading slash")
        << u"<img src=\"/image/b.png\">"_s << u"<img src=\""_s + files + u"image/b.png\">"_s;
    QTest::newRow("an image elsewhere on the web")
        << u"<img src=\"https://example.org/c.png\">"_s << u"<img src=\"https://example.org/c.png\">"_s;
    QTest::newRow("an image in single quotes") << u"<img src='d.png'>"_s << u"<img src='d.png'>"_s;
    QTest::newRow("an empty source stays empty") << u"<IMG src=\"\">"_s << u"<IMG src=\"\">"_s;
}

void TestHtmlContent::prepare()
{
    QFETCH(QString, html);
    QFETCH(QString, prepared);
    // As the view prepares it: image sources on the current server.
    QCOMPARE(HtmlContentText().prepared(html), prepared);
}

void TestHtmlContent::toPlainText_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("two paragraphs") << u"<p>Hello</p><p>World</p>"_s << u"Hello World"_s;
    QTest::newRow("a line break") << u"a<br/>b"_s << u"a b"_s;
    QTest::newRow("entities around an ampersand") << u"x&nbsp;&amp;&nbsp;y"_s << u"x & y"_s;
    QTest::newRow("inline tags leave no space") << u"<b>bold</b>text"_s << u"boldtext"_s;
    // Decoding happens twice over: &amp;lt; gives &lt;, which in turn gives <.
    QTest::newRow("an escaped less-than entity") << u"&amp;lt;"_s << u"<"_s;
    QTest::newRow("quotes") << u"&quot;q&quot; &#39;a&#39; &gt;"_s << u"\"q\" 'a' >"_s;
    // A block's end separates words with one space, and the one after the last item is trimmed.
    QTest::newRow("headings and list items")
        << u"<h1>Title</h1><ul><li>one</li><li>two</li></ul>"_s << u"Title one two"_s;
    QTest::newRow("runs of white space, trimmed") << u"  a \n\t b  "_s << u"a b"_s;
}

void TestHtmlContent::toPlainText()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(HtmlContent::toPlainText(html), text);
}

void TestHtmlContent::nothingLeftTakesNoRoom_data()
{
    QTest::addColumn<QString>("html");
    QTest::newRow("white space") << u"  \n "_s;
    // Once both elements are gone, the space between them remains, which has to count as nothing
    // too.
    QTest::newRow("only removed elements") << u"<script>x()</script> <style>p{}</style>"_s;
}

void TestHtmlContent::nothingLeftTakesNoRoom()
{
    QFETCH(QString, html);
    QmlScene scene;
    QVERIFY2(scene.load(htmlScene(html)), qPrintable(scene.errorString()));
    QQuickItem *content = itemNamed(scene.window()->contentItem(), u"content"_s);
    QVERIFY(content);
    // An item with no height set takes its implicit height, so zero here leaves no gap in a
    // column.
    QCOMPARE(content->implicitHeight(), 0.0);
    QQuickItem *body = itemNamed(content, u"htmlBody"_s);
    QVERIFY(body);
    QVERIFY(!body->isVisible());
}

// A script element, an onclick attribute and a javascript: link: the script
// is gone, and clicking the link opens nothing.
void TestHtmlContent::activeContentRunsAndOpensNothing()
{
    OpenedUrls opened;
    // A handler replaces the desktop's own for its scheme, so an opened link lands in `opened`.
    for (const QString &scheme : {u"javascript"_s, u"http"_s, u"https"_s})
        QDesktopServices::setUrlHandler(scheme, &opened, "open");

    QmlScene scene;
    QVERIFY2(scene.load(htmlScene(u"<a href=\"javascript:alert(1)\" onclick=\"alert(2)\">LINKLINKLINK</a>"
                                  u"<script>document.title='x'</script><p>after</p>"_s)),
             qPrintable(scene.errorString()));
    QQuickItem *body = itemNamed(scene.window()->contentItem(), u"htmlBody"_s);
    QVERIFY(body);
    QVERIFY(body->isVisible());
    const QString shown = body->property("text").toString();
    QVERIFY(!shown.contains(u"document.title"_s));
    QVERIFY(shown.contains(u"LINKLINKLINK"_s));

    // The link is the first line's text: the click lands on it.
    QTest::mouseClick(scene.window(), Qt::LeftButton, {}, body->mapToScene(QPointF(20, 8)).toPoint());
    // No signal tells that nothing was opened, so a late call gets 100 ms to arrive.
    QTest::qWait(100);
    // Shows that the click was over the link: a click that missed would also leave the list empty.
    // The address is still in the text, so it is the opening that is held back.
    QCOMPARE(body->property("hoveredLink").toString(), u"javascript:alert(1)"_s);
    QVERIFY(opened.urls.isEmpty());

    // The handlers are process-wide; removing them gives later tests the default behaviour back.
    for (const QString &scheme : {u"javascript"_s, u"http"_s, u"https"_s})
        QDesktopServices::unsetUrlHandler(scheme);
}

BREVANT_TEST_MAIN(TestHtmlContent)
#include "tst_html_content.moc"
