/*
 * Checks the user search at two levels against a fake server. At the API level a search sends one
 * encrypted query and turns every scripted failure into an empty result plus a log line. At the
 * provider level the same search also refreshes a held contact, leaves the store alone for a
 * stranger, and drops an answer that arrives after clear(). A row may script the reply for the
 * search path; otherwise the user registered in init() is what the server can find.
 */
#include "api_error_text.h"
#include "contact_fixture.h"
#include "core/api/contact_api.h"
#include "features/contacts/contact_provider.h"
#include "log_capture.h"
#include "run_task.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const QString kSearchPath = QString::fromLatin1(FakeContactRoutes::kUserSearchPath);
// Serves as both the server's record and the source of the expected model, so a change here moves
// both sides together.
const QJsonObject kSearchedHan{{u"objectId"_s, u"u-han"_s},
                               {u"nickname"_s, u"韩梅梅"_s},
                               {u"avatar"_s, u"https://127.0.0.1/han.png"_s},
                               {u"phone"_s, u"13900139000"_s}};

FakeResponse clearReply(const QJsonValue &reply)
{
    // In the clear: a sealed body without a code reads as a success.
    FakeResponse response = FakeResponse::json(reply);
    response.encrypt = false;
    return response;
}
} // namespace

// The reply a row scripts for "user/search"; none: the fake server's own answer.
struct ScriptedSearchReply
{
    std::optional<FakeResponse> response;
};
// Lets the type travel through a QTest data column, from addColumn() to QFETCH.
Q_DECLARE_METATYPE(ScriptedSearchReply)

// Finding a user by id, phone or e-mail against the fake server: what the
// call sends and reads, that no failure escapes it, and how the contact
// store takes a fresh record of a contact.
class TestContactSearch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void findsTheUser_data();
    void findsTheUser();
    void failuresGiveNone_data();
    void failuresGiveNone();
    void aContactTakesTheFreshRecord();
    void aStrangerChangesNothing();
    void anAnswerAfterSignOutIsDropped();

private:
    std::unique_ptr<ContactFixture> m_fixture;
    std::unique_ptr<ContactApi> m_api;
    std::unique_ptr<ContactProvider> m_contacts;
};

void TestContactSearch::init()
{
    m_fixture = std::make_unique<ContactFixture>();
    QVERIFY(m_fixture->start());
    m_fixture->routes.addUser(kSearchedHan);
    m_api = std::make_unique<ContactApi>(m_fixture->session.api);
    m_contacts = std::make_unique<ContactProvider>(*m_api, BaseProviderTimings{.notifyDelay = 0ms});
}

// The unauthorized handler is static and outlives a test. The one set in failuresGiveNone() refers
// to a local counter, so it must be removed here, where it also happens after a failed check.
void TestContactSearch::cleanup()
{
    ApiReply::setUnauthorizedHandler({});
    m_contacts.reset();
    m_api.reset();
    m_fixture.reset();
}

void TestContactSearch::findsTheUser_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("by user id") << u"u-han"_s;
    QTest::newRow("by phone") << u"13900139000"_s;
}

void TestContactSearch::findsTheUser()
{
    QFETCH(QString, query);

    const std::optional<UserModel> user = runTask(m_api->searchUser(query));

    QVERIFY(user);
    QCOMPARE(*user, UserModel::fromJson(kSearchedHan));
    const QList<FakeRequest> requests = m_fixture->session.server.requestsTo(kSearchPath);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, u"POST"_s);
    // The query has to arrive encrypted and be readable to the server; if it is not, the
    // decryption error becomes the failure message.
    QVERIFY2(requests.first().decryptedBody, qPrintable(requests.first().decryptError));
    // The same "query" field carries an id or a phone number alike, and nothing is sent beside it.
    QCOMPARE(requests.first().json(), QJsonValue(QJsonObject{{u"query"_s, query}}));
}

// Each row pairs a reply with the text expected in the log and says whether the unauthorized
// handler must run. The rows cover an unknown user, refusals, replies of the wrong shape and a
// lost connection.
void TestContactSearch::failuresGiveNone_data()
{
    QTest::addColumn<ScriptedSearchReply>("reply");
    QTest::addColumn<QString>("logged"); // what the log line carries after "搜索用户失败: "
    QTest::addColumn<bool>("unauthorized");

    QTest::newRow("nobody found") << ScriptedSearchReply{} << u"用户不存在"_s << false;
    // One row for each refusal in the shared list, named at run time, which is why addRow() with a
    // format is used.
    for (const ApiRefusal &refusal : apiRefusals(u"搜索失败"_s))
        QTest::addRow("refused: %s", refusal.name)
            << ScriptedSearchReply{clearReply(refusal.reply)} << refusal.error << refusal.unauthorized;
    QTest::newRow("no data: an empty record names nobody")
        << ScriptedSearchReply{FakeResponse::envelope(200, u"success"_s)} << u"\"objectId\" is missing"_s << false;
    QTest::newRow("a record without a nickname")
        << ScriptedSearchReply{FakeResponse::envelope(200, u"success"_s,
                                                      QJsonObject{{u"objectId"_s, u"u-x"_s}, {u"avatar"_s, u""_s}})}
        << u"\"nickname\" is missing"_s << false;
    QTest::newRow("a list for data") << ScriptedSearchReply{FakeResponse::envelope(200, u"success"_s,
                                                                                   QJsonArray{kSearchedHan})}
                                     << u"the reply's \"data\" is not an object"_s << false;
    FakeResponse dropped = FakeResponse::envelope(200, u"success"_s, kSearchedHan);
    dropped.dropConnection = true;
    // The empty text means that just the fixed start of the log line is checked, not the wording
    // of the network error.
    QTest::newRow("connection dropped") << ScriptedSearchReply{dropped} << QString() << false;
}

void TestContactSearch::failuresGiveNone()
{
    QFETCH(ScriptedSearchReply, reply);
    QFETCH(QString, logged);
    QFETCH(bool, unauthorized);
    // Without a scripted reply the server answers by itself, and since "u-ghost" was never
    // registered it finds nobody.
    if (reply.response) m_fixture->routes.setReply(kSearchPath, *reply.response);
    int handled = 0;
    ApiReply::setUnauthorizedHandler([&handled] { ++handled; });
    LogCapture log;

    const std::optional<UserModel> user = runTask(m_api->searchUser(u"u-ghost"_s));

    QVERIFY(!user);
    // Being unauthorized is reported to the handler exactly once, and any other failure must not
    // call it at all.
    QCOMPARE(handled, unauthorized ? 1 : 0);
    QVERIFY2(log.contains(u"搜索用户失败: "_s + logged), qPrintable(log.joined()));
    QVERIFY2(log.contains(u"ContactApi"_s), qPrintable(log.joined()));
}

// A held contact's user record is replaced by the one found; the contact's
// own fields stay.
void TestContactSearch::aContactTakesTheFreshRecord()
{
    QJsonObject record =
        FakeContactRoutes::contactRecord(u"c-han"_s, u"u-han"_s, u"旧昵称"_s, u"2026-01-02T03:04:05.000Z"_s);
    record.insert(u"remarkName"_s, u"梅梅"_s);
    m_fixture->routes.addContact(record);
    runTask(m_contacts->loadAllContacts());
    // A copy taken before the search, so the comparison below has the old state to build on.
    const ContactModel before = *m_contacts->getContact(u"u-han"_s);
    QSignalSpy changed(m_contacts.get(), &ContactProvider::changed);
    QCoreApplication::processEvents(); // the load's own notification
    changed.clear();

    const std::optional<UserModel> user = runTask(m_contacts->searchUser(u"u-han"_s));

    QCOMPARE(user, std::optional(UserModel::fromJson(kSearchedHan)));
    // Only `user` is set, so copyWith() keeps the contact's remaining fields. The expected contact
    // is the old one with the new user record in place of the old nickname.
    ContactModel::Changes fresh;
    fresh.user = *user;
    QCOMPARE(*m_contacts->getContact(u"u-han"_s), before.copyWith(fresh));
    QCOMPARE(m_contacts->getContact(u"u-han"_s)->remarkName, u"梅梅"_s);
    QCoreApplication::processEvents();
    // Exactly one: the refreshed record must be announced, and not twice.
    QCOMPARE(changed.size(), 1);
}

void TestContactSearch::aStrangerChangesNothing()
{
    m_fixture->routes.addContact(
        FakeContactRoutes::contactRecord(u"c-lucy"_s, u"u-lucy"_s, u"Lucy"_s, u"2026-01-02T03:04:05.000Z"_s));
    runTask(m_contacts->loadAllContacts());
    const QList<ContactModel> before = m_contacts->contacts();
    QSignalSpy changed(m_contacts.get(), &ContactProvider::changed);
    QCoreApplication::processEvents(); // the load's own notification
    changed.clear();

    QCOMPARE(runTask(m_contacts->searchUser(u"u-han"_s)), std::optional(UserModel::fromJson(kSearchedHan)));
    // The second search finds nobody, so both a stranger and an empty result are shown to leave
    // the store unchanged.
    QVERIFY(!runTask(m_contacts->searchUser(u"u-ghost"_s)));

    QCOMPARE(m_contacts->contacts(), before);
    QVERIFY(!m_contacts->isFriend(u"u-han"_s));
    QCoreApplication::processEvents();
    QCOMPARE(changed.size(), 0);
}

// A search that began before a sign-out answers none: the user it found
// belongs to the session that asked.
void TestContactSearch::anAnswerAfterSignOutIsDropped()
{
    // The delay keeps the answer back long enough for clear() to run while the search is still
    // waiting.
    FakeResponse slow = FakeResponse::envelope(200, u"success"_s, kSearchedHan);
    slow.delay = 150ms;
    m_fixture->routes.setReply(kSearchPath, slow);
    auto search = m_contacts->searchUser(u"u-han"_s);
    // Waiting until the request has reached the server makes sure that clear() falls between
    // question and answer, not before the question.
    QTRY_COMPARE(m_fixture->session.server.requestsTo(kSearchPath).size(), 1);

    m_contacts->clear();

    // The delayed reply does carry a user, so an empty result can only come from dropping it.
    QVERIFY(!runTask(std::move(search)));
    QVERIFY(m_contacts->contacts().isEmpty());
}

BREVANT_TEST_GUILESS_MAIN(TestContactSearch)
#include "tst_contact_search.moc"
