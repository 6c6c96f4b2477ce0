#include "features/chat/widgets/message_types/card_message_texts.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
QJsonObject cardContent(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// A chat record of `entries` texts from 张三, 李四, ... in turn.
QJsonObject chatRecordOf(int entries)
{
    static const QStringList senders{u"张三"_s, u"李四"_s};
    QJsonArray messages;
    for (int i = 0; i < entries; ++i)
        messages.append(
            QJsonObject{{u"userId"_s, u"u%1"_s.arg(i)},
                        {u"nickname"_s, senders.at(i % 2)},
                        {u"createdAt"_s, u"2026-12-16T10:00:00.000Z"_s},
                        {u"content"_s, QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"第%1条"_s.arg(i + 1)}}}});
    return QJsonObject{{u"type"_s, u"chatRecord"_s}, {u"messages"_s, messages}};
}
} // namespace

// The texts of the location, note and chat-record cards, over contents as other clients write them.
class TestCardMessageTexts : public QObject
{
    Q_OBJECT

private slots:
    void locations_data();
    void locations();
    void chatRecords_data();
    void chatRecords();
    void notes_data();
    void notes();
};

void TestCardMessageTexts::locations_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("secondLine");

    QTest::newRow("name and address") << u" 国贸大厦 "_s << u"建国门外大街1号"_s << u"国贸大厦"_s
                                      << u"建国门外大街1号"_s;
    QTest::newRow("empty name, padded address: the address twice")
        << QString() << u"  建国门外大街1号 \n"_s << u"建国门外大街1号"_s << u"建国门外大街1号"_s;
    QTest::newRow("blank name counts as none") << u"   "_s << u"北京"_s << u"北京"_s << u"北京"_s;
    QTest::newRow("neither") << QString() << u"  "_s << u"位置"_s << QString();
}

void TestCardMessageTexts::locations()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, title);
    QFETCH(QString, secondLine);

    QCOMPARE(CardMessageTexts::locationTitle(name, address), title);
    QCOMPARE(CardMessageTexts::locationSubtitle(address), secondLine);
}

void TestCardMessageTexts::chatRecords_data()
{
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("countText");

    QJsonObject ten = chatRecordOf(10);
    ten.insert(u"count"_s, 10);
    ten.insert(u"title"_s, u"群聊的聊天记录"_s);
    const QStringList firstFour{u"张三: 第1条"_s, u"李四: 第2条"_s, u"张三: 第3条"_s, u"李四: 第4条"_s};
    QTest::newRow("ten entries with count 10: four lines")
        << ten << u"群聊的聊天记录"_s << firstFour << u"共 10 条聊天记录"_s;

    QJsonObject withoutCount = chatRecordOf(3);
    QTest::newRow("no count: the entries read")
        << withoutCount << u"聊天记录"_s << QStringList{u"张三: 第1条"_s, u"李四: 第2条"_s, u"张三: 第3条"_s}
        << u"共 3 条聊天记录"_s;

    QJsonObject odd = chatRecordOf(2);
    QJsonArray messages = odd.value(u"messages"_s).toArray();
    messages.insert(1, u"not an entry"_s);
    messages.append(QJsonObject{{u"nickname"_s, u""_s}, {u"content"_s, QJsonObject{{u"type"_s, u"image"_s}}}});
    messages.append(QJsonObject{{u"nickname"_s, u"王五"_s}, {u"content"_s, u"not a map"_s}});
    odd.insert(u"messages"_s, messages);
    odd.insert(u"title"_s, 42);
    QTest::newRow("a non-map entry skipped, an empty nickname, a content that is no map")
        << odd << u"42"_s << QStringList{u"张三: 第1条"_s, u"李四: 第2条"_s, u"[图片]"_s, u"王五: 文本消息"_s}
        << u"共 4 条聊天记录"_s;

    QTest::newRow("messages not a list") << cardContent(R"({"type":"chatRecord","messages":{"a":1}})") << u"聊天记录"_s
                                         << QStringList() << u"共 0 条聊天记录"_s;
    QTest::newRow("count of the wrong type: the entries read")
        << cardContent(R"({"type":"chatRecord","count":"7","messages":[{"nickname":"甲","content":{"text":"好"}}]})")
        << u"聊天记录"_s << QStringList{u"甲: 好"_s} << u"共 1 条聊天记录"_s;
}

void TestCardMessageTexts::chatRecords()
{
    QFETCH(QJsonObject, content);
    QFETCH(QString, title);
    QFETCH(QStringList, lines);
    QFETCH(QString, countText);

    QCOMPARE(CardMessageTexts::chatRecordTitle(content), title);
    QCOMPARE(CardMessageTexts::chatRecordLines(content), lines);
    QCOMPARE(CardMessageTexts::chatRecordCountText(content), countText);
}

void TestCardMessageTexts::notes_data()
{
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<QString>("mediaText");

    QTest::newRow("no title, no media") << cardContent(R"({"type":"note","noteId":"n1"})") << u"无标题"_s << QString()
                                        << QString();
    QTest::newRow("mediaCount 0 hides the row")
        << cardContent(R"({"type":"note","title":"周报","preview":"本周完成","mediaCount":0})") << u"周报"_s
        << u"本周完成"_s << QString();
    QTest::newRow("mediaCount 3") << cardContent(R"({"type":"note","title":"周报","mediaCount":3})") << u"周报"_s
                                  << QString() << u"3 个媒体文件"_s;
    QTest::newRow("keys of the wrong type count as missing")
        << cardContent(R"({"type":"note","title":7,"preview":["a"],"mediaCount":"3"})") << u"无标题"_s << QString()
        << QString();
}

void TestCardMessageTexts::notes()
{
    QFETCH(QJsonObject, content);
    QFETCH(QString, title);
    QFETCH(QString, preview);
    QFETCH(QString, mediaText);

    QCOMPARE(CardMessageTexts::noteTitle(content), title);
    QCOMPARE(CardMessageTexts::notePreview(content), preview);
    QCOMPARE(CardMessageTexts::noteMediaText(content), mediaText);
}

BREVANT_TEST_GUILESS_MAIN(TestCardMessageTexts)
#include "tst_card_message_texts.moc"
