/*
 * Opens the search view on the root navigator, sets its field's text and checks three things: the
 * keywords the fake server received, the rows in the delegate's model and which state item is
 * visible. open() starts the search's task without waiting for its end; when the view closes, a
 * callback stores the outcome in m_closed and m_result. The fake drive's entries, failures, delays
 * and replaced data decide what a query gets back, so they are set before the text they are meant
 * for. The page and the delegate belong to the open view, and the tests only borrow them.
 */
#include "core/navigation/navigator_state.h"
#include "drive_operations_fixture.h"
#include "features/cloud_drive/cloud_drive_search_delegate.h"
#include "features/cloud_drive/cloud_file_list_model.h"
#include "navigator_scene.h"
#include "quick_item_lookup.h"
#include "test_registry.h"

#include <QAccessible>
#include <QDir>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The drive's search opened over the root navigator against the fake
// server's search: what is sent for which query, the hint, spinner,
// no-results and result states, failures, stale replies, and the value the
// view closes with.
class TestCloudDriveSearch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void anEmptyQuerySendsNothing();
    void queriesAndWhatTheyShow_data();
    void queriesAndWhatTheyShow();
    void aFailedSearchSaysSoAndKeepsTheRows();
    void anOlderReplyIsDropped();
    void closingGivesItsResult_data();
    void closingGivesItsResult();
    void screens();

private:
    QString me() const { return m_fixture->me(); }
    bool open();
    QQuickItem *named(const QString &name) const { return itemNamed(m_page, name); }
    // Replaces the whole text in one step, so "报告" makes one query and not one per character.
    void type(const QString &text) const { named(u"searchField"_s)->setProperty("text", text); }
    QStringList keywordsSent() const;
    QStringList rowNames() const;
    // Which of the hint, spinner, no-results state and list shows.
    QString shownState() const;
    static bool press(QQuickItem *item) { return DriveOperationsFixture::pressAccessibly(item); }
    void save(const QString &name) const { m_fixture->saveScreen(name, 150); }

    std::unique_ptr<DriveOperationsFixture> m_fixture;
    QQuickItem *m_page = nullptr;
    CloudDriveSearchDelegate *m_search = nullptr;
    // Needed beside m_result, which is empty both while the view is open and after it closed
    // without a value.
    bool m_closed = false;
    std::optional<QString> m_result;
};

void TestCloudDriveSearch::init()
{
    m_fixture = std::make_unique<DriveOperationsFixture>();
    QVERIFY(m_fixture->start());
    // One test object runs every test and data row, so the outcome of the previous run has to be
    // wiped.
    m_closed = false;
    m_result.reset();
}

void TestCloudDriveSearch::cleanup()
{
    // Both point into the fixture's window and would dangle once it is gone.
    m_page = nullptr;
    m_search = nullptr;
    m_fixture.reset();
}

bool TestCloudDriveSearch::open()
{
    NavigatorState *root = sceneRootNavigator(m_fixture->scene.window());
    const int depth = root->depth();
    // The task ends only when the view closes, so waiting for it here would block the test. The
    // callback is connected instead and runs at that later time.
    QCoro::connect(CloudDriveSearchDelegate::showSearch(), this, [this](const std::optional<QString> &result) {
        m_closed = true;
        m_result = result;
    });
    // The route must be on the stack and its transition over before its page is looked up.
    if (!QTest::qWaitFor([&] { return root->depth() == depth + 1 && !root->stackView()->property("busy").toBool(); }))
        return false;
    m_page = root->pageAt(root->depth() - 1);
    m_search = m_page ? m_page->findChild<CloudDriveSearchDelegate *>(u"cloudDriveSearch"_s) : nullptr;
    // Null when the page or its delegate was not found, which makes open() fail.
    return m_search;
}

QStringList TestCloudDriveSearch::keywordsSent() const
{
    // Read from the requests the server recorded, so it shows what was really sent, repeats
    // included, and not what the view believes it sent.
    QStringList keywords;
    const auto requests = m_fixture->upload.session.server.requestsTo(
        QString::fromLatin1(FakeCloudDriveRoutes::kSearchPath));
    for (const FakeRequest &request : requests)
        keywords << request.json().toObject().value("keyword"_L1).toString();
    return keywords;
}

QStringList TestCloudDriveSearch::rowNames() const
{
    QStringList names;
    for (int row = 0; row < m_search->results()->count(); ++row)
        names << m_search->results()->fileAt(row).name;
    return names;
}

QString TestCloudDriveSearch::shownState() const
{
    // Collects each visible item instead of stopping at the first. A comparison with a single name
    // therefore also proves the others hidden: hint and spinner together would read
    // "searchHint,searchSpinner".
    QStringList shown;
    for (const QString &name : {u"searchHint"_s, u"searchSpinner"_s, u"searchNoResults"_s, u"searchResults"_s})
        if (named(name)->isVisible()) shown << name;
    return shown.join(u',');
}



void TestCloudDriveSearch::anEmptyQuerySendsNothing()
{
    m_fixture->drive->addFile(me(), u"报告.pdf"_s, "d");
    QVERIFY(open());
    QCOMPARE(shownState(), u"searchHint"_s);
    QCOMPARE(itemNamed(named(u"searchHint"_s), u"stateTitle"_s)->property("text").toString(), u"搜索文件"_s);
    type(u"报告"_s);
    QTRY_COMPARE(shownState(), u"searchResults"_s);
    // Clearing brings the hint back and sends nothing more.
    QVERIFY(press(named(u"searchClearButton"_s)));
    QTRY_COMPARE(shownState(), u"searchHint"_s);
    QCOMPARE(named(u"searchField"_s)->property("text").toString(), QString());
    // Time for a request that clearing should not have caused to reach the server before the
    // keywords are compared.
    QTest::qWait(50);
    QCOMPARE(keywordsSent(), QStringList{u"报告"_s});
}

void TestCloudDriveSearch::queriesAndWhatTheyShow_data()
{
    QTest::addColumn<QStringList>("typed");
    // An empty optional leaves the fake server to search its own entries; a value is what the
    // reply carries as its data instead.
    QTest::addColumn<std::optional<QJsonValue>>("data");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("rows");

    // Rows in the server's order: folders first, then by name.
    const std::optional<QJsonValue> search;
    // The query matches three of the four entries: the folder leads although it was added after
    // the two files, and other.txt is left out.
    QTest::newRow("found, in the server's order") << QStringList{u"报告"_s} << search << QStringList{u"报告"_s}
                                                  << QStringList{u"报告夹"_s, u"年度报告.docx"_s, u"报告.pdf"_s};
    // Two spaces are not an empty query: they go out untrimmed, match no name and end on the
    // no-results state.
    QTest::newRow("blanks are sent as typed") << QStringList{u"  "_s} << search << QStringList{u"  "_s}
                                               << QStringList{};
    QTest::newRow("no data") << QStringList{u"x"_s} << std::optional<QJsonValue>(QJsonValue::Undefined)
                             << QStringList{u"x"_s} << QStringList{};
    QTest::newRow("an empty list") << QStringList{u"x"_s} << std::optional<QJsonValue>(QJsonArray())
                                   << QStringList{u"x"_s} << QStringList{};
    // The rows are those of the last query. "报告." drops the folder 报告夹, whose name has no dot
    // after 报告.
    QTest::newRow("each new query searches again") << QStringList{u"报"_s, u"报告."_s} << search
                                                    << QStringList{u"报"_s, u"报告."_s}
                                                    << QStringList{u"年度报告.docx"_s, u"报告.pdf"_s};
    // Clearing the field in between does not forget the last query: the third text equals it, so
    // its rows show again with a single request sent in all.
    QTest::newRow("the same query again sends nothing")
        << QStringList{u"报告"_s, u""_s, u"报告"_s} << search << QStringList{u"报告"_s}
        << QStringList{u"报告夹"_s, u"年度报告.docx"_s, u"报告.pdf"_s};
}

void TestCloudDriveSearch::queriesAndWhatTheyShow()
{
    QFETCH(QStringList, typed);
    QFETCH(std::optional<QJsonValue>, data);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, rows);

    m_fixture->drive->addFile(me(), u"报告.pdf"_s, "d");
    m_fixture->drive->addFile(me(), u"年度报告.docx"_s, "d");
    m_fixture->drive->addFolder(me(), u"报告夹"_s);
    m_fixture->drive->addFile(me(), u"other.txt"_s, "o");
    m_fixture->drive->setSearchData(data);
    QVERIFY(open());
    for (const QString &text : typed) {
        type(text);
        // Each search may finish before the next text is set, so that queries do not overtake each
        // other. An empty text starts no search and needs no wait.
        if (!text.isEmpty()) QTRY_VERIFY(!m_search->isSearching());
    }
    QTRY_COMPARE(keywordsSent(), sent);
    QTRY_COMPARE(rowNames(), rows);
    QTRY_COMPARE(shownState(), rows.isEmpty() ? u"searchNoResults"_s : u"searchResults"_s);
    // Missing data and an empty list count as an empty result, not as a failure, so no row may
    // raise a snack bar.
    QCOMPARE(m_fixture->messages(), QStringList());
}

void TestCloudDriveSearch::aFailedSearchSaysSoAndKeepsTheRows()
{
    m_fixture->drive->addFile(me(), u"报告.pdf"_s, "d");
    const QString path = QString::fromLatin1(FakeCloudDriveRoutes::kSearchPath);
    QVERIFY(open());
    // A first search that fails ends on the no-results state.
    m_fixture->drive->setFailure(path, FakeCloudDriveRoutes::Failure::httpError);
    type(u"报告"_s);
    // The failure stays set on the server until it is changed, and messages add up over the whole
    // test: one here, then two, then three.
    QTRY_COMPARE(m_fixture->messages(), QStringList{u"搜索失败"_s});
    QTRY_COMPARE(shownState(), u"searchNoResults"_s);
    // A later failure leaves what was found.
    m_fixture->drive->setFailure(path, FakeCloudDriveRoutes::Failure::none);
    // Each text in this test differs from the one before it, because repeating the last query
    // would send nothing and so could neither fail nor succeed.
    type(u"报告.pdf"_s);
    QTRY_COMPARE(rowNames(), QStringList{u"报告.pdf"_s});
    m_fixture->drive->setFailure(path, FakeCloudDriveRoutes::Failure::nullData);
    type(u"报告.p"_s);
    QTRY_COMPARE(m_fixture->messages().size(), 2);
    QTRY_VERIFY(!m_search->isSearching());
    // The field now reads "报告.p", but the rows are still those found for "报告.pdf".
    QCOMPARE(rowNames(), QStringList{u"报告.pdf"_s});
    QCOMPARE(shownState(), u"searchResults"_s);
    // A reply that is not a list is a failure too.
    m_fixture->drive->setFailure(path, FakeCloudDriveRoutes::Failure::none);
    // An object that merely contains a list, unlike the bare empty list, which is a valid empty
    // result.
    m_fixture->drive->setSearchData(QJsonObject{{u"list"_s, QJsonArray()}});
    // This text was searched at the start, yet it is sent again, since only the latest query is
    // held back as a repeat and that was "报告.p".
    type(u"报告"_s);
    QTRY_COMPARE(m_fixture->messages().size(), 3);
    QCOMPARE(rowNames(), QStringList{u"报告.pdf"_s});
}

void TestCloudDriveSearch::anOlderReplyIsDropped()
{
    m_fixture->drive->addFile(me(), u"alpha.txt"_s, "a");
    m_fixture->drive->addFile(me(), u"beta.txt"_s, "b");
    const QString path = QString::fromLatin1(FakeCloudDriveRoutes::kSearchPath);
    QVERIFY(open());
    m_fixture->drive->setDelay(path, 400ms);
    type(u"alpha"_s);
    // The request must have reached the server while the delay was in force; lifting the delay
    // sooner could let "alpha" be answered at once.
    QTRY_COMPARE(m_fixture->drive->requestCount(path), 1);
    m_fixture->drive->setDelay(path, 0ms);
    type(u"beta"_s);
    QTRY_COMPARE(rowNames(), QStringList{u"beta.txt"_s});
    // The slow answer to "alpha" comes after and changes nothing.
    QTest::qWait(600);
    // The 600 ms pause outlasts the 400 ms delay, so the older reply has had its chance to replace
    // the rows.
    QCOMPARE(rowNames(), QStringList{u"beta.txt"_s});
    QVERIFY(!m_search->isSearching());
}

void TestCloudDriveSearch::closingGivesItsResult_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("hasResult");
    QTest::addColumn<QString>("result");

    // The folder's id exists only once the test has added it, so for "pick" the final comparison
    // uses that id and not this column.
    QTest::newRow("a folder row gives its objectId") << u"pick"_s << true << u"folder"_s;
    QTest::newRow("the back button gives \"\"") << u"back"_s << true << QString();
    QTest::newRow("closed another way gives none") << u"pop"_s << false << QString();
}

void TestCloudDriveSearch::closingGivesItsResult()
{
    QFETCH(QString, how);
    QFETCH(bool, hasResult);
    QFETCH(QString, result);

    const QString folder = m_fixture->drive->addFolder(me(), u"项目资料"_s);
    QVERIFY(open());
    if (how == "pick"_L1) {
        type(u"项目"_s);
        QTRY_COMPARE(shownState(), u"searchResults"_s);
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = itemNamed(named(u"searchResults"_s), u"resultName"_s)));
        QCOMPARE(itemNamed(named(u"searchResults"_s), u"resultType"_s)->property("text").toString(), u"文件夹"_s);
        // Climbs from the name label to the row itself, the first ancestor that has an objectId
        // property.
        while (row && !row->property("objectId").isValid())
            row = row->parentItem();
        QVERIFY(press(row));
    } else if (how == "back"_L1) {
        QVERIFY(press(named(u"searchBackButton"_s)));
    } else {
        // Pops the route from outside the view, so no value is handed over with the closing.
        sceneRootNavigator(m_fixture->scene.window())->pop();
    }
    // The callback runs after the route has begun to close, so its flag is waited for before the
    // result is read.
    QTRY_VERIFY(m_closed);
    // Tells a closing with a string from one without a value; only the former may be dereferenced
    // in the next line.
    QCOMPARE(m_result.has_value(), hasResult);
    if (hasResult) QCOMPARE(*m_result, how == "pick"_L1 ? folder : result);
}

void TestCloudDriveSearch::screens()
{
    for (const QString &name : {u"周报.docx"_s, u"照片.png"_s, u"演示.mp4"_s, u"歌.mp3"_s, u"归档.zip"_s})
        m_fixture->drive->addFile(me(), name, "x");
    m_fixture->drive->addFolder(me(), u"周报夹"_s);
    QVERIFY(open());
    save(u"search-hint"_s);
    // Each of the five file names contains a dot, so this one query lists five kinds of file for
    // the picture.
    type(u"."_s);
    QTRY_COMPARE(shownState(), u"searchResults"_s);
    save(u"search-results"_s);
    type(u"没有这个"_s);
    QTRY_COMPARE(shownState(), u"searchNoResults"_s);
    save(u"search-none"_s);
    // Read in the last state, while the field still holds a text that can be cleared.
    const QStringList entries = accessibleEntries(m_fixture->scene.window());
    for (const QString &name : {u"返回"_s, u"清除"_s, u"搜索文件"_s})
        QVERIFY2(std::any_of(entries.cbegin(), entries.cend(), [&](const QString &e) { return e.endsWith(u':' + name); }),
                 qPrintable(name));
}

BREVANT_TEST_MAIN(TestCloudDriveSearch)
#include "tst_cloud_drive_search.moc"
