/*
 * Signs in to a demo server started inside the test and checks which tag catalogue an account ends
 * up with and how many of its contacts carry a tag. init() starts the server and points the
 * fixture's REST client at it. The tests then call signIn(), which creates the provider that
 * TagCatalogue reads and logs in through the client that ContactApi also uses, so contacts can be
 * loaded only after it.
 */
#include "auth_session_fixture.h"
#include "core/api/contact_api.h"
#include "core/models/user_settings.h"
#include "demo_server.h"
#include "demo_tags.h"
#include "features/auth/auth_provider.h"
#include "features/contacts/contact_provider.h"
#include "features/contacts/tag_catalogue.h"
#include "features/contacts/tag_rules.h"
#include "run_task.h"
#include "test_registry.h"

#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

// The demo's tags as the tag overview counts them, for the demo account
// (no settings record), one whose settings lack a tag list, and one whose
// catalogue was saved empty.
class TestDemoTags : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void eachAccountsCatalogue_data();
    void eachAccountsCatalogue();
    void theOverviewHasSomethingToCount();

private:
    bool signIn(const QString &account);

    std::unique_ptr<DemoServer> m_demo;
    std::unique_ptr<AuthSessionFixture> m_fixture;
    std::unique_ptr<AuthProvider> m_auth;
};

void TestDemoTags::init()
{
    m_demo = std::make_unique<DemoServer>();
    QVERIFY(m_demo->start(0));
    m_fixture = std::make_unique<AuthSessionFixture>();
    // The port is known only once start(0) has succeeded, so the client's address is set here and
    // not in the fixture.
    QVERIFY(m_fixture->session.api.updateHost(u"127.0.0.1:%1"_s.arg(m_demo->port()), false));
}

void TestDemoTags::cleanup()
{
    // Teardown runs against the order of creation: the provider was made by the fixture, whose
    // client points at the server.
    m_auth.reset();
    m_fixture.reset();
    m_demo.reset();
}

bool TestDemoTags::signIn(const QString &account)
{
    // The provider's own check for an earlier session is run to its end first, so that it cannot
    // overlap with the login.
    m_auth = m_fixture->makeProvider();
    runTask(m_auth->waitForAuthCheck());
    return runTask(
        m_auth->login(account, m_fixture->device.getDeviceInfo(), QString::fromLatin1(DemoServer::kDemoPassword)));
}

void TestDemoTags::eachAccountsCatalogue_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("hasSettings");
    QTest::addColumn<QStringList>("catalogue");
    QTest::newRow("the demo account: no settings")
        << QString::fromLatin1(DemoServer::kDemoAccount) << false << UserSettings::defaultTags();
    QTest::newRow("settings without tags")
        << QString::fromLatin1(kDemoTaglessAccount) << true << UserSettings::defaultTags();
    // Only a list that was saved empty stays empty. Settings without a list get the same defaults
    // as no settings at all, and hasSettings tells those two rows apart.
    QTest::newRow("tags saved empty") << QString::fromLatin1(kDemoUntaggedAccount) << true << QStringList();
}

void TestDemoTags::eachAccountsCatalogue()
{
    QFETCH(QString, account);
    QFETCH(bool, hasSettings);
    QFETCH(QStringList, catalogue);
    // A failed sign-in ends the test here, before currentUser() is dereferenced.
    QVERIFY(signIn(account));
    QCOMPARE(m_auth->currentUser()->settings.has_value(), hasSettings);
    QCOMPARE(TagCatalogue::of(m_auth.get()), catalogue);
}

// Contacts with tags, with an empty list and with none.
void TestDemoTags::theOverviewHasSomethingToCount()
{
    QVERIFY(signIn(QString::fromLatin1(DemoServer::kDemoAccount)));
    ContactApi contactApi(m_fixture->session.api);
    ContactProvider contacts(contactApi);
    runTask(contacts.loadAllContacts());
    const QList<ContactModel> all = contacts.contacts();
    QCOMPARE(TagRules::countOf(all, u"未设置标签"_s), 2);
    QCOMPARE(TagRules::countOf(all, u"同事"_s), 4);
    QCOMPARE(TagRules::countOf(all, u"合作伙伴"_s), 2);
    // The count of 2 for contacts without tags does not show whether they hold an empty list or no
    // list, so one without a list is required separately.
    QVERIFY(std::any_of(all.cbegin(), all.cend(), [](const ContactModel &contact) { return !contact.tags; }));
}

BREVANT_TEST_MAIN(TestDemoTags)
#include "tst_demo_tags.moc"
