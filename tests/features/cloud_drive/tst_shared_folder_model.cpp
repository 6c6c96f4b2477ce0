/*
 * Checks how a shared folder is read from JSON, refused and written back, and the static helpers
 * that turn its values into labels, without a server or a page. JSON literals go through
 * jsonObject() into SharedFolderModel::fromMap(), which fills in defaults or throws
 * ModelParseError, and toJson() closes the round trip. Tests whose result depends on the current
 * time or the local zone hold a ScopedClock, which must exist before the JSON is read.
 */
#include "../../core/models/json_literal.h"
#include "core/models/model_parse_error.h"
#include "features/cloud_drive/shared_folder_model.h"
#include "features/cloud_drive/shared_folders_page_state.h"
#include "scoped_clock.h"
#include "test_registry.h"

#include <QColor>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {
// The pinned clock: 2026-03-04 12:00 UTC, in a local zone eight hours ahead.
const QDateTime kSharedNow(QDate(2026, 3, 4), QTime(12, 0), QTimeZone::utc());
// Ahead of UTC so that a late evening in UTC falls on the next local day, which the date checks at
// the end rely on.
const QTimeZone kSharedLocalZone("Asia/Shanghai");
} // namespace

// A shared folder and its members as the server sends them and as the model
// writes them, and how the page names roles, initials, colours and dates.
class TestSharedFolderModel : public QObject
{
    Q_OBJECT

private slots:
    void missingKeysTakeDefaults();
    void readsEveryKey();
    void refuses_data();
    void refuses();
    void toJsonKeepsTheTablesOrder();
    void roles_data();
    void roles();
    void initialsColoursAndDates();
};

void TestSharedFolderModel::missingKeysTakeDefaults()
{
    // Pinned before parsing, because a missing date takes the current time. QDateTime compares
    // moments, so the checks hold whichever zone the default is kept in.
    const ScopedClock clock(kSharedNow, kSharedLocalZone);
    const SharedFolderModel folder = SharedFolderModel::fromMap(jsonObject(R"({"members": [{}]})"));
    QCOMPARE(folder.objectId, QString());
    QCOMPARE(folder.name, QString());
    QCOMPARE(folder.createdAt, kSharedNow);
    QCOMPARE(folder.members.size(), 1);
    // A member without a role reads "read".
    QCOMPARE(folder.members.at(0).permission, u"read"_s);
    QCOMPARE(folder.members.at(0).joinedAt, kSharedNow);
    // No "members" at all: none.
    QVERIFY(SharedFolderModel::fromMap(jsonObject(R"({"name": "a"})")).members.isEmpty());
}

void TestSharedFolderModel::readsEveryKey()
{
    // These dates differ from the other tests' pinned time, and each carries its own zone, so no
    // clock is needed here.
    const SharedFolderModel folder = SharedFolderModel::fromMap(jsonObject(R"({
        "objectId": "sf-1", "folderId": "cf-9", "name": "项目组",
        "members": [{"userId": "u1", "userName": "alice", "permission": "admin", "joinedAt": "2026-01-02T03:04:05Z"}],
        "createdAt": "2026-03-04T23:30:00Z"})"));
    QCOMPARE(folder.objectId, u"sf-1"_s);
    QCOMPARE(folder.folderId, u"cf-9"_s);
    QCOMPARE(folder.name, u"项目组"_s);
    QCOMPARE(folder.members.at(0).userId, u"u1"_s);
    QCOMPARE(folder.members.at(0).userName, u"alice"_s);
    QCOMPARE(folder.members.at(0).permission, u"admin"_s);
    QCOMPARE(folder.members.at(0).joinedAt, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc()));
    QCOMPARE(folder.createdAt, QDateTime(QDate(2026, 3, 4), QTime(23, 30), QTimeZone::utc()));
}

// Each row has one wrong value, in the folder or in a member; a single bad member refuses the
// whole folder.
void TestSharedFolderModel::refuses_data()
{
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("a name that is a number") << QByteArray(R"({"name": 5})");
    QTest::newRow("a folderId that is a map") << QByteArray(R"({"folderId": {}})");
    QTest::newRow("members that are a map") << QByteArray(R"({"members": {}})");
    QTest::newRow("a member that is text") << QByteArray(R"({"members": ["u1"]})");
    QTest::newRow("a member's userName that is a number") << QByteArray(R"({"members": [{"userName": 1}]})");
    QTest::newRow("a member's permission that is a bool") << QByteArray(R"({"members": [{"permission": true}]})");
    QTest::newRow("createdAt that is not ISO-8601") << QByteArray(R"({"createdAt": "yesterday"})");
    QTest::newRow("createdAt that is a number") << QByteArray(R"({"createdAt": 1700000000})");
    QTest::newRow("a member's joinedAt of month 13") << QByteArray(R"({"members": [{"joinedAt": "2026-13-01"}]})");
}

void TestSharedFolderModel::refuses()
{
    QFETCH(QByteArray, json);
    // Only ModelParseError counts. The rows must be well-formed JSON, so that it is the model that
    // refuses them.
    QVERIFY_THROWS_EXCEPTION(ModelParseError, SharedFolderModel::fromMap(jsonObject(json)));
}

void TestSharedFolderModel::toJsonKeepsTheTablesOrder()
{
    // The adjacent literals join into one text. Times are spelled with milliseconds because
    // toJson() writes them so; "03:04:05Z" can be read but would not come back the same.
    const QByteArray text =
        R"({"objectId":"sf-1","folderId":"cf-9","name":"项目组","members":[{"userId":"u1","userName":"alice",)"
        R"("permission":"read-write","joinedAt":"2026-01-02T03:04:05.000Z"}],"createdAt":"2026-03-04T23:30:00.000Z"})";
    const SharedFolderModel folder = SharedFolderModel::fromMap(jsonObject(text));
    // Compared as text, since comparing parsed objects would hide the order of the keys.
    QCOMPARE(folder.toJson(), QString::fromUtf8(text));
    QCOMPARE(SharedFolderModel::fromMap(jsonObject(folder.toJson().toUtf8())), folder);
    QCOMPARE(
        folder.members.at(0).toJson(),
        u"{\"userId\":\"u1\",\"userName\":\"alice\",\"permission\":\"read-write\",\"joinedAt\":\"2026-01-02T03:04:05.000Z\"}"_s);
}

void TestSharedFolderModel::roles_data()
{
    QTest::addColumn<QString>("permission");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("read: grey") << u"read"_s << u"只读"_s << QColor(0xFF9E9E9E);
    QTest::newRow("read-write: blue") << u"read-write"_s << u"读写"_s << QColor(0xFF2196F3);
    QTest::newRow("admin: purple") << u"admin"_s << u"管理员"_s << QColor(0xFF9C27B0);
    // A role the page does not know shows its raw name in the grey of "read", so the label is not
    // left blank.
    QTest::newRow("an unknown role: itself, grey") << u"owner"_s << u"owner"_s << QColor(0xFF9E9E9E);
}

void TestSharedFolderModel::roles()
{
    QFETCH(QString, permission);
    QFETCH(QString, label);
    QFETCH(QColor, colour);
    QCOMPARE(SharedFoldersPageState::roleLabel(permission), label);
    QCOMPARE(SharedFoldersPageState::roleColor(permission), colour);
}

void TestSharedFolderModel::initialsColoursAndDates()
{
    QCOMPARE(SharedFoldersPageState::initialOf(QString()), u"?"_s);
    // The first character, in upper case; Chinese characters have no case and stay as they are.
    QCOMPARE(SharedFoldersPageState::initialOf(u"bob"_s), u"B"_s);
    QCOMPARE(SharedFoldersPageState::initialOf(u"张三"_s), u"张"_s);
    // Red first, blue grey eighteenth, at 80 %.
    QCOMPARE(SharedFoldersPageState::avatarColor(0).rgb(), QColor(0xF44336).rgb());
    QCOMPARE(SharedFoldersPageState::avatarColor(17).rgb(), QColor(0x607D8B).rgb());
    QCOMPARE(qRound(SharedFoldersPageState::avatarColor(2).alphaF() * 100), 80);
    // The date as the value holds it: 23:30 UTC stays the 4th, though it is the 5th in Shanghai.
    const ScopedClock clock(kSharedNow, kSharedLocalZone);
    const SharedFolderModel utc = SharedFolderModel::fromMap(jsonObject(R"({"createdAt": "2026-03-04T23:30:00Z"})"));
    QCOMPARE(SharedFoldersPageState::formatDate(utc.createdAt), u"2026-03-04"_s);
    // This text names no zone. Read as Shanghai time and turned into UTC it would be 17:00 on the
    // 8th, so a conversion on the way to the label would show the wrong day.
    const SharedFolderModel local = SharedFolderModel::fromMap(jsonObject(R"({"createdAt": "2026-01-09T01:00:00"})"));
    QCOMPARE(SharedFoldersPageState::formatDate(local.createdAt), u"2026-01-09"_s);
}

BREVANT_TEST_APPLESS_MAIN(TestSharedFolderModel)
#include "tst_shared_folder_model.moc"
