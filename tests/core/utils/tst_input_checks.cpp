/*
 * Table-driven checks of four stateless functions: two tell image formats from leading bytes, two
 * validate an email address and a phone number. Qt Test calls each slot once per row of the table
 * filled by the slot with the same name plus `_data`. A row reaches the test through QFETCH, which
 * looks columns up by name, so names and types must agree on both sides. No row depends on
 * another, and most rejected inputs break a single rule, so a failing row names the rule that was
 * lost.
 */
#include "core/utils/image_bytes.h"
#include "core/utils/string_extension.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// An extended WebP header: RIFF <size> WEBP VP8X <chunk size> <flags> ..., `length` bytes long.
QByteArray webpHeader(const QByteArray &chunk, char flags, qsizetype length = 30)
{
    // Offsets matter here: RIFF fills bytes 0-3, its size 4-7, WEBP 8-11, the chunk name 12-15,
    // the chunk size 16-19, which puts the flags at byte 20. Both sizes are filler that does not
    // match the real length, so the rows expected to be true also require that the sizes are not
    // checked.
    QByteArray bytes = "RIFF" + QByteArray(4, '\x16') + "WEBP" + chunk + QByteArray(4, '\x0a');
    bytes += flags;
    // With a length of 20 the difference is 20 - 21 = -1, which qMax turns into no padding; left()
    // below then cuts off the flags byte itself.
    bytes += QByteArray(qMax<qsizetype>(0, length - bytes.size()), '\0');
    return bytes.left(length);
}
} // namespace

class TestInputChecks : public QObject
{
    Q_OBJECT

private slots:
    void gifBytes_data();
    void gifBytes();
    void animatedWebpBytes_data();
    void animatedWebpBytes();
    void email_data();
    void email();
    void phone_data();
    void phone();
};

void TestInputChecks::gifBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("expected");

    QTest::newRow("GIF89a") << QByteArray("GIF89a") << true;
    QTest::newRow("GIF87a") << QByteArray("GIF87a") << true;
    // The length is given because the literal holds zero bytes: without it the array would end
    // after "GIF89a\x01", 7 bytes instead of 11.
    QTest::newRow("GIF89a with image data") << QByteArray("GIF89a\x01\x00\x01\x00\x80", 11) << true;
    // One character away from a valid signature, as is GIF89b below, so comparing just the "GIF8"
    // prefix is not enough.
    QTest::newRow("GIF88a") << QByteArray("GIF88a") << false;
    QTest::newRow("GIF89b") << QByteArray("GIF89b") << false;
    QTest::newRow("lower case") << QByteArray("gif89a") << false;
    QTest::newRow("5 bytes") << QByteArray("GIF89") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("PNG") << QByteArray("\x89PNG\r\n\x1a\n", 8) << false;
}

void TestInputChecks::gifBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, expected);
    QCOMPARE(isGifImageBytes(bytes), expected);
}

void TestInputChecks::animatedWebpBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("expected");

    QTest::newRow("animated VP8X") << webpHeader("VP8X", 0x02) << true;
    // 0x12 is 0x10 | 0x02: the flag has to be tested with a mask, since comparing the whole byte
    // with 0x02 would fail here.
    QTest::newRow("animated with alpha") << webpHeader("VP8X", 0x12) << true;
    // The smallest header that still contains byte 20, the flags; the next row is one byte shorter
    // and must be rejected without reading past the end.
    QTest::newRow("exactly 21 bytes") << webpHeader("VP8X", 0x02, 21) << true;
    QTest::newRow("20 bytes, whatever they hold") << webpHeader("VP8X", 0x02, 20) << false;
    QTest::newRow("still VP8X") << webpHeader("VP8X", 0x00) << false;
    // Only bit 1 is the animation flag.
    QTest::newRow("every flag but animation") << webpHeader("VP8X", char(0xfd)) << false;
    // The blank belongs to the four-character chunk name. The flag bit stays set in this row and
    // the next, so the chunk name alone has to cause the rejection.
    QTest::newRow("simple lossy VP8") << webpHeader("VP8 ", 0x02) << false;
    QTest::newRow("lossless VP8L") << webpHeader("VP8L", 0x02) << false;
    QByteArray wave = webpHeader("VP8X", 0x02);
    // Four bytes replace four, so the chunk name and the flags keep their offsets and only the
    // form type is wrong.
    wave.replace(8, 4, "WAVE");
    QTest::newRow("RIFF but not WEBP") << wave << false;
    QByteArray rifx = webpHeader("VP8X", 0x02);
    rifx.replace(0, 4, "RIFX");
    QTest::newRow("not RIFF") << rifx << false;
    // Padding with 0x02 sets the animation bit at byte 20 too, leaving the signature as the reason
    // to reject.
    QTest::newRow("GIF") << QByteArray("GIF89a").leftJustified(30, '\x02') << false;
}

void TestInputChecks::animatedWebpBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, expected);
    QCOMPARE(isAnimatedWebpImageBytes(bytes), expected);
}

void TestInputChecks::email_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");

    QTest::newRow("plain address") << u"user@example.com"_s << true;
    // One character before the at-sign, one between it and the point, and one after the point: the
    // minimum for each part.
    QTest::newRow("shortest") << u"a@b.c"_s << true;
    QTest::newRow("subdomain") << u"first.last@mail.example.com"_s << true;
    QTest::newRow("non-ASCII") << u"用户@例子.中国"_s << true;
    QTest::newRow("no point after the at-sign") << u"first.last@example"_s << false;
    QTest::newRow("point right after the at-sign only") << u"user@.com"_s << false;
    QTest::newRow("ends in a point") << u"user@example."_s << false;
    QTest::newRow("two at-signs") << u"a@b@c.d"_s << false;
    QTest::newRow("nothing before the at-sign") << u"@example.com"_s << false;
    QTest::newRow("blank inside") << u"user name@example.com"_s << false;
    QTest::newRow("tab inside") << u"user@exa\tmple.com"_s << false;
    QTest::newRow("leading blank") << u" user@example.com"_s << false;
    QTest::newRow("trailing blank") << u"user@example.com "_s << false;
    // A plain "$" would accept the final line break.
    QTest::newRow("trailing newline") << u"user@example.com\n"_s << false;
    QTest::newRow("leading newline") << u"\nuser@example.com"_s << false;
    // Not ASCII, yet white space all the same; a check for blanks and tabs alone would let this
    // row and the next through.
    QTest::newRow("ideographic space U+3000") << u"user\u3000@example.com"_s << false;
    QTest::newRow("no-break space U+00A0") << u"user@example\u00a0.com"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestInputChecks::email()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(StringExtension::isValidEmail(text), expected);
}

void TestInputChecks::phone_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");

    // The second digit is tried at 3 and 9, which pass, and at 2, which fails; the total is eleven
    // digits.
    QTest::newRow("13x") << u"13812345678"_s << true;
    QTest::newRow("19x") << u"19912345678"_s << true;
    QTest::newRow("12x") << u"12812345678"_s << false;
    QTest::newRow("10 digits") << u"1381234567"_s << false;
    QTest::newRow("12 digits") << u"138123456789"_s << false;
    QTest::newRow("country code") << u"+8613812345678"_s << false;
    QTest::newRow("country code without plus") << u"8613812345678"_s << false;
    QTest::newRow("grouped") << u"138 1234 5678"_s << false;
    QTest::newRow("trailing newline") << u"13812345678\n"_s << false;
    // Ten ASCII digits plus one full-width digit make eleven characters, and the next row has nine
    // plus two. The length is right in both, so just a check limited to ASCII digits rejects them;
    // QChar::isDigit would accept them.
    QTest::newRow("full-width digit") << u"1381234567\uFF18"_s << false;
    QTest::newRow("Arabic-Indic digit") << u"138123456\u0667\u0668"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestInputChecks::phone()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(StringExtension::isValidPhone(text), expected);
}

BREVANT_TEST_APPLESS_MAIN(TestInputChecks)
#include "tst_input_checks.moc"
