/*
 * Follows a message's text from the raw string to the opened link. messageTextDisplay cuts it,
 * textMessageSpans splits it into plain and link runs, textMessageHtml turns the runs into rich
 * text, and openLink sends an address to the system. The tests take these steps one at a time with
 * data rows; the rich text test also runs the splitting and uses its result as the expectation.
 * The link test puts a recording object in the browser's place, so no page is opened.
 */
#include "features/chat/widgets/message_types/text_message_actions.h"
#include "features/chat/widgets/message_types/text_message_spans.h"
#include "test_registry.h"

#include <QDesktopServices>
#include <QTest>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
using Spans = QList<TextMessageSpan>;

// The two helpers fill the span by position: the text first, then whether it is a link.
TextMessageSpan plainSpan(const QString &text)
{
    return {text, false};
}

TextMessageSpan linkSpan(const QString &text)
{
    return {text, true};
}

// 299 units of plain text, then `tail`.
QString units299(const QString &tail)
{
    return QString(299, u'文') + tail;
}

// Records the addresses handed to the system's browser.
class RecordedUrls : public QObject
{
    Q_OBJECT

public:
    // Kept in the order of arrival, so a second opening would show up as an extra entry.
    QList<QUrl> opened;

public slots:
    // Has to be a slot taking a QUrl, because QDesktopServices finds it by its name at run time.
    void open(const QUrl &url) { opened.append(url); }
};
} // namespace

// Stands outside the unnamed namespace, because the macro specialises a Qt template and has to be
// used at global scope.
Q_DECLARE_METATYPE(TextMessageSpan)

// The shown text of a text message: the cut, the link runs, the rich text
// built from them, and the address a link opens.
class TestTextMessageSpans : public QObject
{
    Q_OBJECT

private slots:
    void cut_data();
    void cut();
    void links_data();
    void links();
    void richTextShowsThePeersTextLiterally_data();
    void richTextShowsThePeersTextLiterally();
    void linkOpensTheWebAddress_data();
    void linkOpensTheWebAddress();
};

// Lengths are counted in UTF-16 units, as QString does, and not in characters seen on the screen.
void TestTextMessageSpans::cut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("canExpand");
    QTest::addColumn<QString>("shown");

    const QString exactly300(300, u'a');
    QTest::newRow("300 units: whole") << exactly300 << true << exactly300;
    QTest::newRow("301 units: the first 300") << exactly300 + u"b"_s << true << exactly300;
    // Without an expand action the reader could not reach the rest, so the full text stays.
    QTest::newRow("no expand action: never cut") << exactly300 + u"b"_s << false << exactly300 + u"b"_s;
    // 😀 is two units; its pair would be split at unit 300.
    QTest::newRow("a pair across unit 300 stops before it") << units299(u"😀 and more"_s) << true << units299(QString());
    // 298 units and the pair's two make exactly 300, so the cut falls after the emoji.
    QTest::newRow("a pair ending at unit 300 stays")
        << QString(298, u'文') + u"😀 and more"_s << true << QString(298, u'文') + u"😀"_s;
    QTest::newRow("empty") << QString() << true << QString();
}

void TestTextMessageSpans::cut()
{
    QFETCH(QString, text);
    QFETCH(bool, canExpand);
    QTEST(messageTextDisplay(text, 300, canExpand), "shown");
}

void TestTextMessageSpans::links_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Spans>("spans");

    QTest::newRow("an ideographic full stop stays plain")
        << u"看 https://a.cn/x。"_s << Spans{plainSpan(u"看 "_s), linkSpan(u"https://a.cn/x"_s), plainSpan(u"。"_s)};
    QTest::newRow("inside ASCII parentheses")
        << u"(http://a.cn/p?q=1)"_s << Spans{plainSpan(u"("_s), linkSpan(u"http://a.cn/p?q=1"_s), plainSpan(u")"_s)};
    QTest::newRow("inside full-width parentheses")
        << u"（www.a.cn）"_s << Spans{plainSpan(u"（"_s), linkSpan(u"www.a.cn"_s), plainSpan(u"）"_s)};
    QTest::newRow("two links around a space: link, plain, link")
        << u"https://a.cn www.b.cn"_s << Spans{linkSpan(u"https://a.cn"_s), plainSpan(u" "_s), linkSpan(u"www.b.cn"_s)};
    // No space is needed in front: the link starts directly after the Chinese character.
    QTest::newRow("a run of closing marks is trimmed whole")
        << u"见www.a.cn/x).\"'"_s << Spans{plainSpan(u"见"_s), linkSpan(u"www.a.cn/x"_s), plainSpan(u").\"'"_s)};
    // The prefix holds no closing mark, so a match never trims to nothing.
    QTest::newRow("trimmed back to the prefix") << u"www.?!"_s << Spans{linkSpan(u"www"_s), plainSpan(u".?!"_s)};
    // The three dots are trimmed, the slashes are not, so the bare scheme is left as a link.
    QTest::newRow("only closing marks after the scheme")
        << u"a http://... b"_s << Spans{plainSpan(u"a "_s), linkSpan(u"http://"_s), plainSpan(u"... b"_s)};
    QTest::newRow("a Chinese comma ends the link")
        << u"https://a.cn，好"_s << Spans{linkSpan(u"https://a.cn"_s), plainSpan(u"，好"_s)};
    QTest::newRow("no scheme, no link") << u"a.cn 和 ftp://a.cn"_s << Spans{plainSpan(u"a.cn 和 ftp://a.cn"_s)};
    QTest::newRow("upper case is no scheme") << u"HTTPS://A.CN"_s << Spans{plainSpan(u"HTTPS://A.CN"_s)};
    QTest::newRow("empty") << QString() << Spans{};
}

void TestTextMessageSpans::links()
{
    QFETCH(QString, text);
    QFETCH(Spans, spans);
    const Spans found = textMessageSpans(text);
    QCOMPARE(found, spans);
    // The runs put together have to give the text back, with no unit lost or doubled at a
    // boundary.
    QString joined;
    for (const TextMessageSpan &span : found)
        joined += span.text;
    QCOMPARE(joined, text);
}

void TestTextMessageSpans::richTextShowsThePeersTextLiterally_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("tags") << u"<b>x</b> <img src=\"http://a.cn/p.png\">"_s;
    QTest::newRow("entities") << u"&amp; &lt; &#39;"_s;
    QTest::newRow("a link holding markup") << u"https://a.cn/?a=<b>&c='d'"_s;
    QTest::newRow("line breaks and runs of spaces") << u"一\n二   三\n\n四"_s;
    // If the rich text were built by chained arg() calls, these markers in the message could be
    // taken for places to fill in.
    QTest::newRow("a percent sign that looks like an argument") << u"%1 %2 https://a.cn/%3"_s;
}

void TestTextMessageSpans::richTextShowsThePeersTextLiterally()
{
    QFETCH(QString, text);
    const Spans spans = textMessageSpans(text);
    QTextDocument document;
    document.setHtml(textMessageHtml(spans, QColor(u"#123456"_s)));
    // toPlainText gives line separators back as newlines and non-breaking spaces as ordinary ones,
    // so the comparison holds however the rich text keeps breaks and runs of spaces.
    QCOMPARE(document.toPlainText(), text);

    // Every link is an anchor whose target is its index, never the text.
    QStringList anchors;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A fragment is a stretch of text with one format, so a link in a single format comes out
        // as one entry.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor()) anchors.append(format.anchorHref() + u':' + it.fragment().text());
        }
    }
    QStringList expected;
    for (qsizetype i = 0; i < spans.size(); ++i) {
        if (spans.at(i).isLink) expected.append(QString::number(i) + u':' + spans.at(i).text);
    }
    QCOMPARE(anchors, expected);
}

void TestTextMessageSpans::linkOpensTheWebAddress_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("opened");

    QTest::newRow("www: https in front") << u"www.a.cn"_s << u"https://www.a.cn"_s;
    QTest::newRow("http stays http") << u"http://a.cn/x?y=1"_s << u"http://a.cn/x?y=1"_s;
    QTest::newRow("https stays https") << u"https://a.cn"_s << u"https://a.cn"_s;
}

void TestTextMessageSpans::linkOpensTheWebAddress()
{
    QFETCH(QString, link);
    QFETCH(QString, opened);
    RecordedUrls urls;
    // While the handlers are set, Qt calls them instead of the browser. Both schemes are needed,
    // since the rows open addresses of either kind.
    QDesktopServices::setUrlHandler(u"https"_s, &urls, "open");
    QDesktopServices::setUrlHandler(u"http"_s, &urls, "open");
    TextMessageActions::create(nullptr, nullptr)->openLink(nullptr, link);
    // Removed before the comparison, because QCOMPARE leaves the function on a failure and the
    // handlers would then point at a destroyed local object. The address therefore has to arrive
    // during the openLink call itself.
    QDesktopServices::unsetUrlHandler(u"https"_s);
    QDesktopServices::unsetUrlHandler(u"http"_s);
    QCOMPARE(urls.opened, QList<QUrl>{QUrl(opened)});
}

BREVANT_TEST_MAIN(TestTextMessageSpans)
#include "tst_text_message_spans.moc"
