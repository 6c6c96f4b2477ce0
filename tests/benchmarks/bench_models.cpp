/*
 * Times how fast JSON from the server becomes the client's model objects, and how much of that is
 * plain parsing. The conversation and message texts are built once and the cases only read them,
 * so their figures can be set side by side: a case that parses inside the timed loop against one
 * that parses beforehand gives the parser's share. The drive listing makes its own entries for
 * each date form. Each case ends by checking the size of what it read, so a reader that drops
 * entries fails instead of looking fast.
 */
#include "core/api/api_reply_list.h"
#include "core/api/message_api.h"
#include "core/models/cloud_file_model.h"
#include "core/models/conversation_model.h"
#include "core/models/message_model.h"
#include "core/utils/json_text.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <deque>

using namespace Qt::StringLiterals;

// Reading the largest replies the client gets: a conversation list, a page of
// message history, from the JSON text as it arrives, and a drive listing of
// 10 000 entries (a full recycle bin) from its parsed entries.
// Run: bench_models [-iterations N | -callgrind]; CTest runs each case briefly.
class BenchModels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void conversationList();
    void conversationListModelsOnly();
    void messagePage();
    void messagePageGeneric();
    void messagePageModelsOnly();
    void messagePageTextOnly();
    void cloudFileEntries_data();
    void cloudFileEntries();

private:
    static QJsonObject messageJson(int index, const QString &conversationId);
    static QByteArray conversationListText(int count);
    static QByteArray messagePageText(int count);
    // Shares its name with the benchmark slot but takes arguments and is not a slot, so Qt Test
    // does not run it as a case.
    static QList<QJsonObject> cloudFileEntries(int count, const QString &dateSuffix);

    QByteArray m_conversations;
    QByteArray m_messages;
    // The same messages as a history reply's data: {"array": [...]}.
    QByteArray m_messagePageData;
};

// Qt Test runs this once before the first case, so building the texts is in no figure.
void BenchModels::initTestCase()
{
    m_conversations = conversationListText(1000);
    m_messages = messagePageText(10000);
    // Wraps the finished bytes instead of building the page again, so the cases that read the
    // object and those that read the bare array work on the same messages. The key has to match
    // the one messagePage and messagePageGeneric ask for.
    m_messagePageData = R"({"array":)" + m_messages + "}";
    qInfo("conversation list: %lld KiB, message page: %lld KiB", qint64(m_conversations.size() / 1024),
          qint64(m_messages.size() / 1024));
}

// The contents follow from the arguments alone, so repeated runs read the same text. Index 3725
// gives an objectId ending in 00003725 and the time 05:02:05 (3725 / 60 % 60 = 2, 3725 % 60 = 5).
// Times repeat after 3600 messages, the ids do not.
QJsonObject BenchModels::messageJson(int index, const QString &conversationId)
{
    QJsonObject message{
        {u"objectId"_s, u"65f1c0a2e4b0%1"_s.arg(index, 8, 10, QChar(u'0'))},
        {u"createdAt"_s,
         u"2026-03-04T05:%1:%2.123Z"_s.arg(index / 60 % 60, 2, 10, QChar(u'0')).arg(index % 60, 2, 10, QChar(u'0'))},
        {u"userId"_s, index % 2 ? u"65f1c0a2e4b0000000000001"_s : u"65f1c0a2e4b0000000000002"_s},
        {u"nickname"_s, index % 2 ? u"张三"_s : u"李四"_s},
        {u"conversationId"_s, conversationId},
        {u"content"_s,
         QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"明天上午十点开会，记得带上周报 %1"_s.arg(index)}}},
        {u"status"_s, u"sent"_s},
        {u"replyToMessageId"_s, QJsonValue::Null},
        {u"isRevoked"_s, false},
        {u"originalContent"_s, QJsonValue::Null},
        {u"readCount"_s, index % 3},
    };
    // One message in ten has this key, 1000 of the 10,000 in the page; on the others it is absent,
    // not null, so the reader meets both cases.
    if (index % 10 == 0) message.insert(u"atUserIds"_s, QJsonArray{u"65f1c0a2e4b0000000000001"_s});
    return message;
}

QByteArray BenchModels::conversationListText(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        // Every third conversation is a group, starting with 0: 334 of 1000. The flag switches
        // name, type, notice and toUser together, so both shapes go through the reader.
        const bool group = i % 3 == 0;
        const QString infoId = u"sc_%1_%2"_s.arg(i).arg(i + 1);
        const QJsonObject user{{u"objectId"_s, u"u%1"_s.arg(i)},
                               {u"nickname"_s, u"用户%1"_s.arg(i)},
                               {u"avatar"_s, u"im/v1/file/avatar/%1.png"_s.arg(i)},
                               {u"online"_s, true},
                               {u"createdAt"_s, u"2025-11-02T08:00:00.000Z"_s}};
        QJsonObject info{{u"objectId"_s, infoId},
                         {u"createdAt"_s, u"2026-01-01T00:00:00.000Z"_s},
                         {u"updatedAt"_s, u"2026-03-04T05:06:07.123Z"_s},
                         {u"userId"_s, u"u0"_s},
                         {u"name"_s, group ? u"项目群 %1"_s.arg(i) : QString()},
                         {u"status"_s, u"normal"_s},
                         {u"type"_s, group ? u"group"_s : u"single"_s},
                         {u"members"_s, QJsonArray{u"u0"_s, u"u%1"_s.arg(i)}},
                         {u"users"_s, QJsonArray{user, user}},
                         {u"lastMessage"_s, messageJson(i, infoId)},
                         {u"allowQrCodeJoin"_s, true},
                         {u"admins"_s, QJsonArray{}}};
        if (group) info.insert(u"notice"_s, QJsonObject{{u"objectId"_s, u"n%1"_s.arg(i)}, {u"text"_s, u"周五发版"_s}});
        // A group still has a toUser, as an empty object. The first five conversations have isTop
        // set, and unread counts run from 0 to 6.
        list.append(QJsonObject{{u"objectId"_s, u"c%1"_s.arg(i)},
                                {u"createdAt"_s, u"2026-01-01T00:00:00.000Z"_s},
                                {u"updatedAt"_s, u"2026-03-04T05:06:07.123Z"_s},
                                {u"type"_s, group ? u"group"_s : u"single"_s},
                                {u"userId"_s, u"u0"_s},
                                {u"status"_s, u"normal"_s},
                                {u"isTop"_s, i < 5},
                                {u"unreadCount"_s, i % 7},
                                {u"info"_s, info},
                                {u"toUser"_s, group ? QJsonValue(QJsonObject{}) : QJsonValue(user)},
                                {u"deleteAt"_s, QJsonValue::Null}});
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

QByteArray BenchModels::messagePageText(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(messageJson(i, u"sc_1_2"_s));
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

void BenchModels::conversationList()
{
    // Declared outside the loop so the size can be checked afterwards. From the second pass on,
    // clear() destroys the previous models inside the timed part but keeps the list's buffer, so
    // reserve() has nothing to allocate.
    QList<ConversationModel> conversations;
    QBENCHMARK
    {
        const QJsonArray list = QJsonDocument::fromJson(m_conversations).array();
        conversations.clear();
        conversations.reserve(list.size());
        for (const QJsonValue &item : list)
            conversations.append(ConversationModel::fromJson(item.toObject()));
    }
    QCOMPARE(conversations.size(), 1000);
}

void BenchModels::conversationListModelsOnly()
{
    // Parsed before the timing starts, so what this case saves against conversationList is the
    // cost of the JSON parser.
    const QJsonArray list = QJsonDocument::fromJson(m_conversations).array();
    QList<ConversationModel> conversations;
    QBENCHMARK
    {
        conversations.clear();
        conversations.reserve(list.size());
        for (const QJsonValue &item : list)
            conversations.append(ConversationModel::fromJson(item.toObject()));
    }
    QCOMPARE(conversations.size(), 1000);
}

// The product's path: a sealed history reply's opened data text, read by
// the message API.
void BenchModels::messagePage()
{
    // Only text is set: the reply reaches historyPage as unparsed JSON, so the parsing falls
    // inside the timing.
    const ApiReply::DataOrText reply{.text = m_messagePageData};
    // Pages stay alive, as loaded history does: freeing the last page inside
    // the loop would time the allocator's clean-up, not the reading.
    std::deque<QList<MessageModel>> pages;
    QBENCHMARK
    {
        pages.push_back(MessageApi::historyPage(reply, u"array"_s));
        if (pages.size() > 32) pages.pop_front(); // bounded memory; amortised over 32 pages
    }
    QCOMPARE(pages.back().size(), 10000);
}

// The same text through the generic JSON document and MessageModel::fromJson,
// the way any other reply is read.
void BenchModels::messagePageGeneric()
{
    // Same limit of 32 pages as in messagePage, so both carry the same freeing and their figures
    // differ by the way of reading.
    std::deque<QList<MessageModel>> pages;
    QBENCHMARK
    {
        const QJsonObject data = ApiReply::asObject(*JsonText::parse(m_messagePageData));
        pages.push_back(ApiReply::modelList<MessageModel>(data, u"array"_s));
        if (pages.size() > 32) pages.pop_front();
    }
    QCOMPARE(pages.back().size(), 10000);
}

void BenchModels::messagePageModelsOnly()
{
    const QJsonArray list = QJsonDocument::fromJson(m_messages).array();
    // One list used again, unlike the page cases: each pass after the first also pays for
    // destroying the 10,000 messages of the pass before, which matters when this figure is set
    // against messagePageGeneric.
    QList<MessageModel> messages;
    QBENCHMARK
    {
        messages.clear();
        messages.reserve(list.size());
        for (const QJsonValue &item : list)
            messages.append(MessageModel::fromJson(item.toObject()));
    }
    QCOMPARE(messages.size(), 10000);
}

// What the JSON parser alone takes, to tell it from the readers' share.
void BenchModels::messagePageTextOnly()
{
    qsizetype count = 0;
    QBENCHMARK
    {
        count = QJsonDocument::fromJson(m_messages).array().size();
    }
    QCOMPARE(count, 10000);
}

// Entries as the drive's listings send them, every key present.
QList<QJsonObject> BenchModels::cloudFileEntries(int count, const QString &dateSuffix)
{
    static const QStringList kTypes{u"image"_s, u"video"_s, u"document"_s, u"archive"_s, u"file"_s};
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        // Spreads the dates over the year while keeping each a real calendar date: the day runs
        // from 1 to 28, which even February has. For i = 100 this is 2026-05-17T04:40:01.100 (100
        // % 12 + 1 = 5, 100 % 28 + 1 = 17, 100 % 24 = 4, 100 % 60 = 40, 100 / 60 = 1), followed by
        // the suffix.
        const QString time = u"2026-%1-%2T%3:%4:%5.%6"_s.arg(i % 12 + 1, 2, 10, QChar(u'0'))
                                 .arg(i % 28 + 1, 2, 10, QChar(u'0'))
                                 .arg(i % 24, 2, 10, QChar(u'0'))
                                 .arg(i % 60, 2, 10, QChar(u'0'))
                                 .arg(i / 60 % 60, 2, 10, QChar(u'0'))
                                 .arg(i % 1000, 3, 10, QChar(u'0')) +
                             dateSuffix;
        list.append(QJsonObject{{u"objectId"_s, u"cf-%1"_s.arg(i)},
                                {u"name"_s, u"已删除 %1.txt"_s.arg(i, 5, 10, QChar(u'0'))},
                                {u"fileType"_s, kTypes.at(i % kTypes.size())},
                                {u"isFolder"_s, i % 50 == 0},
                                {u"parentId"_s, u"root"_s},
                                {u"url"_s, u"cloud/u1/cf-%1.txt"_s.arg(i)},
                                {u"fileSize"_s, 512 + i * 97},
                                {u"createdAt"_s, time},
                                {u"updatedAt"_s, time},
                                {u"deletedAt"_s, time},
                                {u"userId"_s, u"65f1c0a2e4b0000000000001"_s},
                                {u"isStarred"_s, false},
                                {u"sharedUrl"_s, QString()},
                                {u"sharedToken"_s, QString()},
                                {u"encrypted"_s, false},
                                {u"allowPreview"_s, true},
                                {u"tagIds"_s, QJsonArray()},
                                {u"downloadCount"_s, i % 7}});
    }
    // Through the text, as a reply arrives: the objects are then laid out the
    // way the JSON reader leaves them.
    const QJsonArray parsed = QJsonDocument::fromJson(QJsonDocument(list).toJson(QJsonDocument::Compact)).array();
    QList<QJsonObject> entries;
    entries.reserve(parsed.size());
    for (const QJsonValue &entry : parsed)
        entries.append(entry.toObject());
    return entries;
}

// The rows have the same clock digits and differ only in the ending, so a gap between their
// figures is the cost of reading that form of date. Qt Test pairs this with cloudFileEntries by
// name, so the _data ending must stay.
void BenchModels::cloudFileEntries_data()
{
    QTest::addColumn<QString>("dateSuffix");
    QTest::newRow("dates in UTC") << u"Z"_s;
    QTest::newRow("dates with an offset") << u"+08:00"_s;
    QTest::newRow("local dates") << QString();
}

// CloudFileModel::fromMap over a full recycle bin: every drive list (the
// listing, search, transfers, the bin) reads its entries this way.
void BenchModels::cloudFileEntries()
{
    QFETCH(QString, dateSuffix);
    const QList<QJsonObject> entries = cloudFileEntries(10'000, dateSuffix);
    // Up to eight lists, 80,000 files, stay in memory. From the ninth pass on, each pass also
    // frees the oldest list inside the timing.
    std::deque<QList<CloudFileModel>> lists;
    QBENCHMARK
    {
        QList<CloudFileModel> files;
        files.reserve(entries.size());
        for (const QJsonObject &entry : entries)
            files.append(CloudFileModel::fromMap(entry));
        lists.push_back(std::move(files));
        if (lists.size() > 8) lists.pop_front(); // lists stay alive, as a page's do
    }
    QCOMPARE(lists.back().size(), 10'000);
    // Entry 0 has to yield a real date in all three forms; a reader that gave up on one of them
    // would otherwise only show up as a fast row.
    QVERIFY(lists.back().front().updatedAt.isValid());
}

BREVANT_TEST_GUILESS_MAIN(BenchModels)
#include "bench_models.moc"
