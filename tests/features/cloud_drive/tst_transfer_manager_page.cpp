/*
 * Seeds upload, download and share records in the fake drive, pushes the page and reads the cards
 * that the three lists build from them. Records go in before open(), whose load brings them to the
 * page. card() then finds a card by its task id, and the provider behind the page state gives the
 * counts and limits that the cards do not show. Visibility checks need the right tab in front, so
 * tests that leave the first list call showTab() first. The fixture is new for each test and data
 * row.
 */
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/app_routes.h"
#include "drive_operations_fixture.h"
#include "features/cloud_drive/transfer_manager_page_state.h"
#include "features/cloud_drive/transfer_provider.h"
#include "features/cloud_drive/transfer_task_list_model.h"
#include "navigator_scene.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "shared/constants/theme_extensions.h"
#include "test_registry.h"

#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

// The transfer manager on "/transfer-manager" against the fake server's
// records: loading and empty states, the concurrency field, the cards'
// buttons and texts per status, retry, open, copy and unshare.
class TestTransferManagerPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void spinsWhileLoadingAndShowsEmptyStatesAfterAFailure();
    void concurrencyField_data();
    void concurrencyField();
    void cardsPerStatus_data();
    void cardsPerStatus();
    void textsOfACard_data();
    void textsOfACard();
    void aRunningCardSpins();
    void aRecycledCardShowsItsOwnProgressAtOnce();
    void aServerRecordRetriedPicksNoLocalFile();
    void resumeAndLimitStartNothingHere();
    void openCopyAndUnshare();
    void screens();

private:
    QString me() const { return m_fixture->me(); }
    // Pushes the page and waits for its first load to end.
    bool open(bool waitForLoad = true);
    // Searches inside the page, so it does not serve for dialogs. Those are fetched with
    // sceneDialog() from the window.
    QQuickItem *named(const QString &name) const { return itemNamed(m_page, name); }
    // The card of `taskId` in the list `listName`.
    QQuickItem *card(const QString &listName, const QString &taskId) const;
    void showTab(int index) const;
    // Takes the record by value because it may add a default key, which leaves the caller's object
    // as it was. screens() reuses its object for a second call.
    void addRecord(const QString &kind, QJsonObject record) const;
    void submitConcurrency(const QString &text) const;
    static bool press(QQuickItem *item) { return DriveOperationsFixture::pressAccessibly(item); }
    void save(const QString &name) const { m_fixture->saveScreen(name, 350); }

    std::unique_ptr<DriveOperationsFixture> m_fixture;
    // Borrowed from the scene inside the fixture: set by open() and reset in cleanup() before the
    // fixture goes.
    QQuickItem *m_page = nullptr;
    TransferManagerPageState *m_state = nullptr;
};

void TestTransferManagerPage::init()
{
    m_fixture = std::make_unique<DriveOperationsFixture>();
    QVERIFY(m_fixture->start());
}

void TestTransferManagerPage::cleanup()
{
    m_page = nullptr;
    m_state = nullptr;
    m_fixture.reset();
}

bool TestTransferManagerPage::open(bool waitForLoad)
{
    NavigatorState *root = sceneRootNavigator(m_fixture->scene.window());
    // Taken before the push, so that the wait below can tell the new page from whatever was
    // already on the stack.
    const int depth = root->depth();
    CustomNavigator::of().pushNamed(AppRoutes::transferManager());
    // Both conditions are needed: the depth shows that the page was pushed, and an idle stack view
    // that its transition is over and controls can be pressed.
    if (!QTest::qWaitFor([&] { return root->depth() == depth + 1 && !root->stackView()->property("busy").toBool(); }))
        return false;
    m_page = root->pageAt(root->depth() - 1);
    m_state = m_page ? m_page->findChild<TransferManagerPageState *>(u"transferManagerState"_s) : nullptr;
    if (!m_state) return false;
    // With waitForLoad false it returns as soon as the page stands. A test that holds back the
    // server's answer needs this, since the load cannot end before the test releases it.
    return !waitForLoad || QTest::qWaitFor([&] { return !m_state->provider()->isLoading(); });
}

QQuickItem *TestTransferManagerPage::card(const QString &listName, const QString &taskId) const
{
    QQuickItem *tab = named(listName);
    // Each of the three lists has an inner item called "records", so the search goes through the
    // outer list first.
    QQuickItem *list = tab ? itemNamed(tab, u"records"_s) : nullptr;
    if (!list) return nullptr;
    // The list's cards of its rows, not those it keeps for reuse.
    for (int row = 0; row < list->property("count").toInt(); ++row) {
        QQuickItem *item = nullptr;
        // itemAtIndex() gives null for a row whose card is not instantiated, which is the case for
        // rows far outside the view. The null check below skips those.
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, row));
        if (item && item->property("taskId").toString() == taskId) return item;
    }
    // Null can mean a record that is gone or one merely scrolled away. The tests that wait for a
    // card to vanish use short lists, where it can only be the first.
    return nullptr;
}

void TestTransferManagerPage::showTab(int index) const
{
    // The tabs are numbered from 0: uploads, downloads, shares. A failed check in here returns
    // from this helper alone, and the calling test runs on with the failure recorded.
    QQuickItem *tab = named(u"tab"_s + QString::number(index));
    QVERIFY(tab);
    QVERIFY(press(tab));
    QTRY_COMPARE(named(u"transferTabs"_s)->property("currentIndex").toInt(), index);
}

void TestTransferManagerPage::addRecord(const QString &kind, QJsonObject record) const
{
    // The default time is what the "started" row of textsOfACard_data() expects to read as 03-05
    // 09:07, so changing it changes that row too.
    if (!record.contains("createdAt"_L1)) record.insert(u"createdAt"_s, u"2026-03-05T09:07:00Z"_s);
    m_fixture->drive->addTransferRecord(me(), kind, record);
}

void TestTransferManagerPage::submitConcurrency(const QString &text) const
{
    QQuickItem *field = named(u"concurrencyField"_s);
    QVERIFY(field);
    // Key events go to the window's focused item, so the field has to hold the focus before
    // anything is typed.
    field->forceActiveFocus();
    field->setProperty("text", QString());
    // Real key presses let the field's own input rules apply, which setting the text would pass
    // by. toLatin1() limits `text` to Latin-1 characters, and an empty text sends Return alone.
    for (const QChar c : text)
        QTest::keyClick(m_fixture->scene.window(), c.toLatin1());
    QTest::keyClick(m_fixture->scene.window(), Qt::Key_Return);
}



void TestTransferManagerPage::spinsWhileLoadingAndShowsEmptyStatesAfterAFailure()
{
    // One record exists on the server, so the empty state shown later comes from the failed load
    // and not from an empty account.
    addRecord(u"upload"_s, {{u"taskId"_s, u"u1"_s}, {u"fileName"_s, u"a.txt"_s}, {u"status"_s, u"completed"_s}});
    const QString path = QString::fromLatin1(FakeCloudDriveRoutes::kTransferListPath);
    // The answer is held back so that the loading state lasts as long as the checks need. Both
    // settings have to be in place before the page sends its request.
    m_fixture->drive->hold(path);
    m_fixture->drive->setFailure(path, FakeCloudDriveRoutes::Failure::httpError);
    QVERIFY(open(false));
    QTRY_COMPARE(m_fixture->drive->requestCount(path), 1);
    for (const QString &list : {u"uploadList"_s, u"downloadList"_s, u"shareList"_s}) {
        // `running` is read instead of isVisible(), because isVisible() also depends on the
        // ancestors and two of the three lists are not in front.
        QVERIFY2(itemNamed(named(list), u"loadingSpinner"_s)->property("running").toBool(), qPrintable(list));
        QVERIFY(!itemNamed(named(list), u"emptyState"_s)->property("visible").toBool());
    }
    m_fixture->drive->release(path);
    QTRY_VERIFY(!m_state->provider()->isLoading());
    // Titles, list names and tab numbers share one index, so the two arrays must keep the order of
    // the tabs.
    const QStringList titles{u"暂无上传记录"_s, u"暂无下载记录"_s, u"暂无分享记录"_s};
    const QStringList lists{u"uploadList"_s, u"downloadList"_s, u"shareList"_s};
    for (int i = 0; i < 3; ++i) {
        // isVisible() can be true only for the tab in front, so each tab is shown before its empty
        // state is checked.
        showTab(i);
        QQuickItem *empty = itemNamed(named(lists[i]), u"emptyState"_s);
        QTRY_VERIFY2(empty->isVisible(), qPrintable(lists[i]));
        QCOMPARE(itemNamed(empty, u"emptyTitle"_s)->property("text").toString(), titles[i]);
        QVERIFY(!itemNamed(named(lists[i]), u"loadingSpinner"_s)->isVisible());
    }
    // A failed load says nothing.
    QTest::qWait(50);
    // The short wait above gives a late message time to arrive; without it the list could be empty
    // merely because it was read too soon.
    QCOMPARE(m_fixture->messages(), QStringList());
}

void TestTransferManagerPage::concurrencyField_data()
{
    // `limit` is what the provider must hold afterwards and `shownAfter` the text beside the
    // field, written as running uploads / limit.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("shownAfter");

    QTest::newRow("0 is held to 1, the field keeps 0") << u"0"_s << 1 << u"当前: 0/1"_s;
    // An empty field falls back to the default of 2. The "x" row ends there too, because the
    // letter is not accepted and the field stays empty.
    QTest::newRow("empty is 2") << u""_s << 2 << u"当前: 0/2"_s;
    QTest::newRow("5 as typed") << u"5"_s << 5 << u"当前: 0/5"_s;
    QTest::newRow("above 10 is held to 10") << u"99"_s << 10 << u"当前: 0/10"_s;
    QTest::newRow("letters are not taken") << u"x"_s << 2 << u"当前: 0/2"_s;
}

void TestTransferManagerPage::concurrencyField()
{
    QFETCH(QString, typed);
    QFETCH(int, limit);
    QFETCH(QString, shownAfter);

    QVERIFY(open());
    QQuickItem *field = named(u"concurrencyField"_s);
    QCOMPARE(field->property("text").toString(), u"2"_s);
    // Away from the default first, so that "2" shows a change.
    m_state->provider()->setMaxConcurrentUploads(7);
    // The provider now holds 7, so a result of 2 can come only from the submitted text and not
    // from the value it started with.
    submitConcurrency(typed);
    QTRY_COMPARE(m_state->provider()->maxConcurrentUploads(), limit);
    // The field is not corrected when the limit is: typing 99 leaves "99" in the field while the
    // provider holds 10.
    QCOMPARE(field->property("text").toString(), typed == "x"_L1 ? QString() : typed);
    QCOMPARE(named(u"concurrencyText"_s)->property("text").toString(), shownAfter);
}

void TestTransferManagerPage::cardsPerStatus_data()
{
    // `buttons` lists what must be visible, in the order in which the test looks: cancel, open,
    // retry, delete. A row written in another order would fail.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<bool>("progress");
    QTest::addColumn<bool>("error");

    const auto up = u"upload"_s;
    const auto down = u"download"_s;
    QTest::newRow("upload pending") << up << u"pending"_s << QStringList{u"cancelButton"_s} << true << false;
    QTest::newRow("upload running") << up << u"inProgress"_s << QStringList{u"cancelButton"_s} << true << false;
    // The two kinds differ here: a failed upload offers retry alone, while a failed download can
    // also be deleted.
    QTest::newRow("upload failed") << up << u"failed"_s << QStringList{u"retryButton"_s} << false << true;
    QTest::newRow("upload completed") << up << u"completed"_s << QStringList{u"deleteButton"_s} << false << false;
    QTest::newRow("upload cancelled") << up << u"cancelled"_s << QStringList{u"deleteButton"_s} << false << false;
    QTest::newRow("download pending") << down << u"pending"_s << QStringList{u"cancelButton"_s} << true << false;
    QTest::newRow("download completed")
        << down << u"completed"_s << QStringList{u"openButton"_s, u"deleteButton"_s} << false << false;
    QTest::newRow("download failed") << down << u"failed"_s << QStringList{u"retryButton"_s, u"deleteButton"_s}
                                     << false << true;
    QTest::newRow("download cancelled") << down << u"cancelled"_s << QStringList{u"deleteButton"_s} << false
                                        << false;
}

void TestTransferManagerPage::cardsPerStatus()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    QFETCH(QStringList, buttons);
    QFETCH(bool, progress);
    QFETCH(bool, error);

    // Progress 40 is sent for every status, so a hidden progress section follows from the status
    // and not from a missing value.
    addRecord(kind, {{u"taskId"_s, u"t1"_s}, {u"fileName"_s, u"记录.txt"_s}, {u"status"_s, status}, {u"progress"_s, 40}});
    QVERIFY(open());
    const bool download = kind == "download"_L1;
    // The download list has to be in front, or isVisible() would be false for all of its buttons.
    if (download) showTab(1);
    const QString list = download ? u"downloadList"_s : u"uploadList"_s;
    QQuickItem *record = nullptr;
    // The assignment sits in double parentheses so that the macro takes it as one condition. It
    // repeats until the card exists, and `record` then holds it.
    QTRY_VERIFY((record = card(list, u"t1"_s)));
    QStringList shown;
    // Every button has to exist in every card, since the lookup result is used without a null
    // check. The status decides only which of them are visible.
    for (const QString &name : {u"cancelButton"_s, u"openButton"_s, u"retryButton"_s, u"deleteButton"_s})
        if (itemNamed(record, name)->isVisible()) shown << name;
    QCOMPARE(shown, buttons);
    QCOMPARE(itemNamed(record, u"progressSection"_s)->isVisible(), progress);
    QCOMPARE(itemNamed(record, u"errorSection"_s)->isVisible(), error);

    // Cancel leaves the cancelled face: badge, no progress, only delete; delete drops the card.
    if (buttons.contains("cancelButton"_L1)) {
        // `record` stays in use after the press: the card is expected to change in place and not
        // to be replaced by a new one.
        QVERIFY(press(itemNamed(record, u"cancelButton"_s)));
        QTRY_COMPARE(itemNamed(record, u"statusBadge"_s)->property("text").toString(), u"已取消"_s);
        QVERIFY(!itemNamed(record, u"progressSection"_s)->isVisible());
        QVERIFY(!itemNamed(record, u"cancelButton"_s)->isVisible());
        // This press depends on the cancel before it, as the pending and running rows have no
        // delete button until they are cancelled.
        QVERIFY(press(itemNamed(record, u"deleteButton"_s)));
        QTRY_VERIFY(!card(list, u"t1"_s));
    }
}

void TestTransferManagerPage::textsOfACard_data()
{
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    // Sets the fixed id t1, by which the test finds the card, and a file name. The status becomes
    // "completed" unless the row brings its own.
    const auto with = [](QJsonObject extra) {
        extra.insert(u"taskId"_s, u"t1"_s);
        extra.insert(u"fileName"_s, u"f.bin"_s);
        if (!extra.contains("status"_L1)) extra.insert(u"status"_s, u"completed"_s);
        return extra;
    };
    // The sizes sit on the edges of the units: 1023 is the last value shown in bytes, 1024 / 1024
    // = 1.0 KB, 1536 / 1024 = 1.5 KB and 1024 * 1024 = 1.0 MB.
    QTest::newRow("1023 bytes") << with({{u"fileSize"_s, 1023}}) << u"taskSize"_s << u"1023 B"_s;
    QTest::newRow("1024 bytes") << with({{u"fileSize"_s, 1024}}) << u"taskSize"_s << u"1.0 KB"_s;
    QTest::newRow("1536 bytes") << with({{u"fileSize"_s, 1536}}) << u"taskSize"_s << u"1.5 KB"_s;
    QTest::newRow("1 MiB") << with({{u"fileSize"_s, 1048576}}) << u"taskSize"_s << u"1.0 MB"_s;
    // 1024 * 1024 * 1024 bytes. Gigabytes are shown with two decimals, the smaller units with one.
    QTest::newRow("1 GiB") << with({{u"fileSize"_s, 1073741824LL}}) << u"taskSize"_s << u"1.00 GB"_s;
    // No time is given here, so addRecord() supplies 09:07 UTC and the card must show the same
    // hour, whatever zone the machine is in.
    QTest::newRow("started, in its own zone") << with({{u"status"_s, u"inProgress"_s}}) << u"timeText"_s
                                               << u"开始于: 03-05 09:07"_s;
    // One minute before the end of the year: a conversion to a zone ahead of UTC would show 01-01
    // instead of 12-31.
    QTest::newRow("finished") << with({{u"completedAt"_s, u"2026-12-31T23:59:00Z"_s}}) << u"timeText"_s
                              << u"完成于: 12-31 23:59"_s;
    // A failed record without a message gets a general text. The row after it shows that a message
    // from the server takes precedence.
    QTest::newRow("failure without message") << with({{u"status"_s, u"failed"_s}}) << u"errorText"_s
                                             << u"传输失败"_s;
    QTest::newRow("failure with message") << with({{u"status"_s, u"failed"_s}, {u"errorMessage"_s, u"断网"_s}})
                                          << u"errorText"_s << u"断网"_s;
    QTest::newRow("progress") << with({{u"status"_s, u"inProgress"_s}, {u"progress"_s, 42}}) << u"progressText"_s
                              << u"42%"_s;
    QTest::newRow("badge") << with({{u"status"_s, u"pending"_s}}) << u"statusBadge"_s << u"等待中"_s;
}

void TestTransferManagerPage::textsOfACard()
{
    QFETCH(QJsonObject, record);
    QFETCH(QString, name);
    QFETCH(QString, text);

    addRecord(u"upload"_s, record);
    QVERIFY(open());
    QQuickItem *shown = nullptr;
    // The upload list is the first tab, so no showTab() is needed, and the text is read from
    // whichever label the row names.
    QTRY_VERIFY((shown = card(u"uploadList"_s, u"t1"_s)));
    QCOMPARE(itemNamed(shown, name)->property("text").toString(), text);
}

// A running record's spinner draws at its 12 px, in the theme's primary
// colour, and turns; scrolled out of the list's view it stops, back in view
// it turns again. A waiting record shows none.
void TestTransferManagerPage::aRunningCardSpins()
{
    // One running record comes first and eleven pending ones follow, so that the list is long
    // enough for the first card to be scrolled out of view.
    addRecord(
        u"upload"_s,
        {{u"taskId"_s, u"t1"_s}, {u"fileName"_s, u"f.bin"_s}, {u"status"_s, u"inProgress"_s}, {u"progress"_s, 40}});
    for (int i = 2; i <= 12; ++i)
        addRecord(u"upload"_s,
                  {{u"taskId"_s, u"t%1"_s.arg(i)}, {u"fileName"_s, u"f%1.bin"_s.arg(i)}, {u"status"_s, u"pending"_s}});
    QVERIFY(open());
    QQuickItem *shown = nullptr;
    QTRY_VERIFY((shown = card(u"uploadList"_s, u"t1"_s)));
    QQuickItem *spinner = itemNamed(shown, u"progressSpinner"_s);
    QVERIFY(spinner && spinner->isVisible());
    QCOMPARE(spinner->size(), QSizeF(12, 12));
    QCOMPARE(spinner->property("color").value<QColor>(), ThemeExtensions::instance().primaryColor());
    // It steps eight times a second: one still for 400 ms (three steps) has stopped.
    const auto turns = [spinner](int withinMs) {
        // Remembers the current step and returns true as soon as it changes. The time passed in is
        // therefore an upper limit for a turning spinner and the full wait for a still one.
        const int step = spinner->property("step").toInt();
        return QTest::qWaitFor([&] { return spinner->property("step").toInt() != step; }, withinMs);
    };
    QVERIFY(turns(5000));
    QQuickItem *waiting = card(u"uploadList"_s, u"t2"_s);
    QVERIFY(waiting);
    QVERIFY(!itemNamed(waiting, u"progressSpinner"_s)->isVisible());

    // Just above the view: the card is kept, drawn nowhere, and still.
    QQuickItem *list = itemNamed(named(u"uploadList"_s), u"records"_s);
    // Puts the top of the view 4 px below the card: for a card at y 0 with a height of 100,
    // contentY becomes 104. Staying this close is what keeps the card from being recycled.
    list->setProperty("contentY", shown->y() + shown->height() + 4);
    QVERIFY(QmlScene::waitForFrame(m_fixture->scene.window()));
    // The same item has to come back, because `spinner` points into it. With a recycled card the
    // checks below would be about another record.
    QCOMPARE(card(u"uploadList"_s, u"t1"_s), shown);
    // The card still counts as visible although it lies outside the view, so the spinner cannot
    // rely on `visible` to know when to stop.
    QVERIFY(shown->isVisible());
    QVERIFY(!spinner->property("running").toBool());
    QVERIFY(!turns(400));
    // Back to originY and not to 0, because a ListView may move the origin of its content while it
    // scrolls.
    list->setProperty("contentY", list->property("originY"));
    QTRY_VERIFY(spinner->property("running").toBool());
    QVERIFY(turns(5000));
}

// Cards are recycled while the list scrolls: a card taken back from the pool
// draws its new record's bar at once, not animating from the last record's.
void TestTransferManagerPage::aRecycledCardShowsItsOwnProgressAtOnce()
{
    // Enough records that the list has to reuse cards on the way down. Progress (i * 37) % 100
    // runs 0, 37, 74, 11, 48 and repeats no value within the 60, so a bar left over from another
    // record has the wrong width.
    constexpr int kRecords = 60;
    for (int i = 0; i < kRecords; ++i)
        addRecord(u"upload"_s, {{u"taskId"_s, u"t%1"_s.arg(i)},
                                {u"fileName"_s, u"f%1.bin"_s.arg(i)},
                                {u"status"_s, u"pending"_s},
                                {u"progress"_s, (i * 37) % 100}});
    QVERIFY(open());
    QQuickItem *list = itemNamed(named(u"uploadList"_s), u"records"_s);
    QVERIFY(list);
    QTRY_COMPARE(list->property("count").toInt(), kRecords);
    QQuickWindow *window = m_fixture->scene.window();
    // Cards are told apart by their address: a card met again at a later scroll position is
    // checked against the record it shows now.
    QSet<QQuickItem *> cardsSeen;
    int reusedChecked = 0;
    // The last scroll position. With 6000 px of content, a view of 800 px and an origin of 0 it is
    // 5200, and the steps run 0, 300 and so on up to 5100.
    const qreal end = list->property("contentHeight").toReal() - list->height() + list->property("originY").toReal();
    for (qreal y = list->property("originY").toReal(); y < end; y += 300) {
        list->setProperty("contentY", y);
        // One frame lets the list place its cards. The widths are then read once and without
        // retrying, since a retry would give an animation time to finish and the test would pass
        // regardless.
        QVERIFY(QmlScene::waitForFrame(window));
        for (QQuickItem *fill : itemsNamed(list, u"progressFill"_s)) {
            QQuickItem *shown = fill;
            // The bar itself does not know its record, so the climb goes up to the card, the first
            // ancestor with a taskId property.
            while (shown && !shown->property("taskId").isValid())
                shown = shown->parentItem();
            QVERIFY(shown);
            // Hidden cards, such as those kept for reuse, are passed over because they show no
            // record at the moment.
            if (!shown->isVisible()) continue;
            const bool reused = cardsSeen.contains(shown);
            cardsSeen.insert(shown);
            if (!reused) continue;
            ++reusedChecked;
            // The fill's parent is the full bar, so a 300 px bar at progress 37 should be filled
            // for 111 px. Half a pixel is allowed for rounding.
            const qreal expected = fill->parentItem()->width() * shown->property("progress").toReal() / 100;
            QVERIFY2(qAbs(fill->width() - expected) < 0.5,
                     qPrintable(u"%1: bar %2 px, its progress %3 px"_s.arg(shown->property("taskId").toString())
                                    .arg(fill->width())
                                    .arg(expected)));
        }
    }
    // Without this the test would pass even if no card had ever been compared.
    QVERIFY(reusedChecked > 0);
}

void TestTransferManagerPage::aServerRecordRetriedPicksNoLocalFile()
{
    // The record names a file that exists here: a record the server sent still does not get to send it.
    QTemporaryDir dir;
    // QTemporaryDir removes the folder and the file when the test function ends, so the file
    // exists for as long as the retry could look for it.
    const QString local = dir.filePath(u"here.txt"_s);
    QFile file(local);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("local");
    file.close();
    // The record carries the path of the real file as its url. If a retry trusted that value it
    // would find the file and start an upload.
    addRecord(u"upload"_s, {{u"taskId"_s, u"t1"_s},
                            {u"fileName"_s, u"here.txt"_s},
                            {u"status"_s, u"failed"_s},
                            {u"errorMessage"_s, u"旧错误"_s},
                            {u"url"_s, local}});
    QVERIFY(open());
    QQuickItem *record = nullptr;
    QTRY_VERIFY((record = card(u"uploadList"_s, u"t1"_s)));
    QVERIFY(press(itemNamed(record, u"retryButton"_s)));
    // The old error must give way to the new one, which proves that the retry ran and did not just
    // leave the card alone.
    QTRY_COMPARE(itemNamed(record, u"errorText"_s)->property("text").toString(), u"Exception: 无法找到文件"_s);
    QCOMPARE(m_state->provider()->failedCount(), 1);
    // The fixture's upload side has received nothing, so the local file was not sent.
    QVERIFY(m_fixture->upload.uploads.uploads().isEmpty());
}

void TestTransferManagerPage::resumeAndLimitStartNothingHere()
{
    addRecord(u"upload"_s, {{u"taskId"_s, u"t1"_s}, {u"fileName"_s, u"a.txt"_s}, {u"status"_s, u"failed"_s}});
    QVERIFY(open());
    QQuickItem *record = nullptr;
    QTRY_VERIFY((record = card(u"uploadList"_s, u"t1"_s)));
    // Paused before the retry, so that the record stays waiting. In the test above, where nothing
    // is paused, the retry goes straight on to the missing-file error.
    QVERIFY(press(named(u"pauseButton"_s)));
    QTRY_COMPARE(named(u"pauseButton"_s)->property("text").toString(), u"继续"_s);
    QVERIFY(press(itemNamed(record, u"retryButton"_s)));
    QTRY_COMPARE(itemNamed(record, u"statusBadge"_s)->property("text").toString(), u"等待中"_s);
    // The same button pauses and resumes, and its text names what the next press will do: 继续 while
    // paused, 暂停 otherwise.
    QVERIFY(press(named(u"pauseButton"_s)));
    QTRY_COMPARE(named(u"pauseButton"_s)->property("text").toString(), u"暂停"_s);
    submitConcurrency(u"5"_s);
    QTRY_COMPARE(m_state->provider()->maxConcurrentUploads(), 5);
    // That nothing starts cannot be waited for, so the test gives it a fixed time and then checks
    // that the record is still pending and no upload is running.
    QTest::qWait(100);
    QCOMPARE(m_state->provider()->pendingCount(), 1);
    QCOMPARE(m_state->provider()->currentConcurrentUploads(), 0);
}

void TestTransferManagerPage::openCopyAndUnshare()
{
    // addFile() returns the id of the shared file, which becomes the taskId of the share record
    // below. That way the cancel sent later refers to a file the drive knows.
    const QString shared = m_fixture->drive->addFile(me(), u"报告.pdf"_s, "d", {},
                                                      {{u"sharedUrl"_s, u"http://127.0.0.1/s/report"_s}});
    addRecord(u"download"_s, {{u"taskId"_s, u"saved"_s},
                              {u"fileName"_s, u"a.zip"_s},
                              {u"status"_s, u"completed"_s},
                              {u"savePath"_s, u"/home/someone/a.zip"_s}});
    // No savePath in this one, so its open button has to answer with the other message.
    addRecord(u"download"_s, {{u"taskId"_s, u"unsaved"_s}, {u"fileName"_s, u"b.zip"_s}, {u"status"_s, u"completed"_s}});
    addRecord(u"share"_s, {{u"taskId"_s, shared},
                           {u"fileName"_s, u"报告.pdf"_s},
                           {u"downloadCount"_s, 3},
                           {u"shareUrl"_s, u"http://127.0.0.1/s/report"_s}});
    addRecord(u"share"_s, {{u"taskId"_s, u"nolink"_s}, {u"fileName"_s, u"无链接.txt"_s}});
    QVERIFY(open());

    showTab(1);
    QQuickItem *saved = nullptr;
    QTRY_VERIFY((saved = card(u"downloadList"_s, u"saved"_s)));
    QVERIFY(press(itemNamed(saved, u"openButton"_s)));
    // value() gives an empty string while the message has not arrived, where at() would assert.
    // The indexes 0, 1 and 2 also fix the order of the messages in this test.
    QTRY_COMPARE(m_fixture->messages().value(0), u"打开文件: /home/someone/a.zip"_s);
    QVERIFY(press(itemNamed(card(u"downloadList"_s, u"unsaved"_s), u"openButton"_s)));
    QTRY_COMPARE(m_fixture->messages().value(1), u"文件路径不存在"_s);

    showTab(2);
    QQuickItem *share = nullptr;
    QTRY_VERIFY((share = card(u"shareList"_s, shared)));
    QCOMPARE(itemNamed(share, u"downloadCount"_s)->property("text").toString(), u"下载 3 次"_s);
    QVERIFY(itemNamed(share, u"linkBox"_s)->isVisible());
    // Without a shareUrl the link box is hidden, but the share can still be cancelled.
    QVERIFY(!itemNamed(card(u"shareList"_s, u"nolink"_s), u"linkBox"_s)->isVisible());
    QVERIFY(itemNamed(card(u"shareList"_s, u"nolink"_s), u"unshareButton"_s)->isVisible());
    QVERIFY(press(itemNamed(share, u"copyLinkButton"_s)));
    QTRY_COMPARE(m_fixture->messages().value(2), u"链接已复制"_s);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"http://127.0.0.1/s/report"_s);

    // The question, then "解除" sends the cancel and the card goes.
    QVERIFY(press(itemNamed(share, u"unshareButton"_s)));
    QQuickItem *dialog = nullptr;
    // The dialog is kept in a variable, so that the text and the button are looked up in it and
    // not behind it.
    QTRY_VERIFY((dialog = sceneDialog(m_fixture->scene.window())));
    QCOMPARE(itemNamed(dialog, u"dialogContent"_s)->property("text").toString(),
             u"确定要解除 \"报告.pdf\" 的分享吗？"_s);
    save(u"transfer-unshare-confirm"_s);
    QVERIFY(press(itemNamed(dialog, u"confirmButton"_s)));
    QTRY_VERIFY(!card(u"shareList"_s, shared));
    QCOMPARE(m_fixture->drive->requestCount(QString::fromLatin1(FakeCloudDriveRoutes::kCancelSharePath)), 1);
    // Still the three messages from before: a successful unshare shows itself by the card going
    // and adds no message.
    QCOMPARE(m_fixture->messages().size(), 3);
}

void TestTransferManagerPage::screens()
{
    m_fixture->scene.window()->resize(420, 900);
    int n = 0;
    for (const QString &status : {u"pending"_s, u"inProgress"_s, u"completed"_s, u"failed"_s, u"cancelled"_s}) {
        ++n;
        // With n from 1 to 5 the records get the ids u1 to u5, sizes from 1536000 to 7680000 bytes
        // and progress from 20 to 100, so the cards can be told apart in the pictures.
        QJsonObject record{{u"taskId"_s, u"u"_s + QString::number(n)},
                           {u"fileName"_s, u"文件 "_s + status + u".docx"_s},
                           {u"status"_s, status},
                           {u"fileSize"_s, 1536 * n * 1000},
                           {u"progress"_s, 20 * n}};
        if (status == "completed"_L1) record.insert(u"completedAt"_s, u"2026-03-06T10:00:00Z"_s);
        addRecord(u"upload"_s, record);
        // The same object becomes the download record under a new id. savePath is added after the
        // upload was stored, so the completed upload does not carry it.
        record.insert(u"taskId"_s, u"d"_s + QString::number(n));
        if (status == "completed"_L1) record.insert(u"savePath"_s, u"/tmp/x.docx"_s);
        addRecord(u"download"_s, record);
    }
    addRecord(u"share"_s, {{u"taskId"_s, u"s1"_s},
                           {u"fileName"_s, u"季度报告.pdf"_s},
                           {u"downloadCount"_s, 7},
                           {u"shareUrl"_s, u"http://127.0.0.1/s/demo-report"_s}});
    addRecord(u"share"_s, {{u"taskId"_s, u"s2"_s}, {u"fileName"_s, u"无链接.txt"_s}});
    QVERIFY(open());
    const QStringList names{u"transfer-uploads"_s, u"transfer-downloads"_s, u"transfer-shares"_s};
    for (int i = 0; i < 3; ++i) {
        showTab(i);
        save(names[i]);
    }
    // What assistive technology reads: the tabs, the field, the buttons by purpose.
    const QStringList entries = accessibleEntries(m_fixture->scene.window());
    // Each entry is matched by its ending, with the colon included. An entry ending in ":解除分享"
    // therefore does not count for 分享, which has to follow the colon directly.
    for (const QString &name : {u"上传"_s, u"下载"_s, u"分享"_s, u"并发数"_s, u"暂停"_s, u"解除分享"_s, u"复制链接"_s})
        QVERIFY2(std::any_of(entries.cbegin(), entries.cend(), [&](const QString &e) { return e.endsWith(u':' + name); }),
                 qPrintable(name));
}

BREVANT_TEST_MAIN(TestTransferManagerPage)
#include "tst_transfer_manager_page.moc"
