#include "core/api/contact_api.h"
#include "core/models/iso_date_time.h"
#include "core/providers/app_providers.h"
#include "fake_brevant_server.h"
#include "fake_contact_routes.h"
#include "features/contacts/contact_list_controller.h"
#include "features/contacts/contact_list_model.h"
#include "features/contacts/contact_provider.h"
#include "generated_contacts.h"
#include "model_signal_recorder.h"
#include "percentile.h"
#include "qml_scene.h"
#include "run_task.h"
#include "sealed_chat_client.h"
#include "server_thread.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
const QDateTime kTabBenchEpoch(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
// Pixels the list moves between two frames: a brisk scroll.
constexpr qreal kTabScrollStep = 120;

QJsonObject tabBenchContact(int i, const QString &nickname, const QDateTime &updatedAt)
{
    QJsonObject contact = FakeContactRoutes::contactRecord(u"c%1"_s.arg(i), u"u%1"_s.arg(i), nickname,
                                                           IsoDateTime::fromDateTime(updatedAt).toString());
    if (i % 5 == 0) {
        QJsonObject user = contact.value("user"_L1).toObject();
        user.insert(u"signature"_s, u"签名 %1"_s.arg(i));
        contact.insert(u"user"_s, user);
    }
    return contact;
}

constexpr auto kTabScene = R"(
import QtQuick
import Brevant
Window {
    width: 480; height: 760; visible: true
    property alias page: page
    ContactListPage { id: page; anchors.fill: parent }
}
)"_L1;
} // namespace

// The contacts tab's list under X with a large contact list: the contact
// store is synced from a fake server on its own thread (over a sealed
// session) while the tab is shown empty, then
// - the first frame with rows after the store's notification (the sectioned
//   model filled, the sections laid out and drawn; each notification that
//   changed what the store holds),
// - the list scrolled from top to bottom, kTabScrollStep pixels a frame:
//   each frame's time from the move to the frame on screen (p50, p95, max),
// - a "contactUpdate" that renames a contact across letters (the server has
//   the new name; the event reaches the store as the home page's manager
//   hands it on): the sync requests it makes, the row signals (one move,
//   that row's data, never a reset) and the time to the next frame with the
//   row in its new place.
// Run: BREVANT_BENCH_FULL=1 bench_contacts_tab; read its lines.
class BenchContactsTab : public QObject
{
    Q_OBJECT

private slots:
    void largeContactList();
};

void BenchContactsTab::largeContactList()
{
    const int count = generatedContactCount();
    SealedChatClient client;
    FakeContactRoutes *routes = nullptr;
    ServerThread server(serveGeneratedContacts(
        client.session(), count,
        [](int i) { return tabBenchContact(i, generatedContactName(i), kTabBenchEpoch.addSecs(i)); }, routes));
    QVERIFY(client.signIn(server.host()));
    ContactApi api(client.api);
    ContactProvider store(api);

    // Each notification of the store that changes what it holds, heard
    // before the tab's controller hears it (connected first), to the first
    // frame that shows the rows it brought. The store coalesces its
    // notifications: a sync may show a first part of its pages before the rest.
    QElapsedTimer sinceNotification;
    qsizetype notifiedCount = 0;
    bool awaitingFrame = false;
    struct RowsShown
    {
        int rows;
        double ms;
    };
    QList<RowsShown> shown;
    const auto notified = connect(&store, &ContactProvider::changed, this, [&] {
        const qsizetype held = store.contacts().size();
        if (held == notifiedCount) return;
        notifiedCount = held;
        awaitingFrame = true;
        sinceNotification.start();
    });

    QQmlApplicationEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    AppProviderSet set;
    set.contacts = &store;
    AppProviders providers(set);
    providers.install(&engine);
    const std::unique_ptr<QQuickWindow> scene(QmlScene::loadAsRootView(
        engine, QByteArray(kTabScene.data(), kTabScene.size()), QUrl(u"file:///bench/contacts.qml"_s)));
    QQuickWindow *const window = scene.get();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *page = window->property("page").value<QQuickItem *>();
    auto *controller = page->findChild<ContactListController *>(u"contactListController"_s);
    QVERIFY(controller);
    ContactListModel *model = controller->model();
    QQuickItem *list = nullptr;
    for (QQuickItem *item : page->findChildren<QQuickItem *>())
        if (item->objectName() == u"contactList") list = item;
    QVERIFY(list);
    const auto nextFrame = [window] {
        // The swap is heard on this thread: a spy would be appended to from the render thread.
        return QmlScene::waitForFrame(window, 5000);
    };
    // The empty tab on screen before the baseline.
    QVERIFY(nextFrame());

    const auto drawn = connect(window, &QQuickWindow::frameSwapped, this, [&] {
        const int rows = list->property("count").toInt();
        if (!awaitingFrame || rows != notifiedCount) return;
        awaitingFrame = false;
        shown.append({rows, double(sinceNotification.nsecsElapsed()) / 1e6});
    });
    QElapsedTimer syncTime;
    syncTime.start();
    runTask(store.loadAllContacts());
    const double syncMs = double(syncTime.nsecsElapsed()) / 1e6;
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty() && shown.constLast().rows == count, 30'000);
    disconnect(drawn);
    disconnect(notified);

    // What the tab's controller does at a notification, step by step, into a
    // model no view shows: the store's sorted list, the rows in sections,
    // the rows handed to an empty model.
    QElapsedTimer step;
    step.start();
    const QList<ContactModel> held = store.contacts();
    const double contactsMs = double(step.nsecsElapsed()) / 1e6;
    step.start();
    const QList<ContactListRow> sectioned = ContactListModel::rowsOf(held);
    const double rowsMs = double(step.nsecsElapsed()) / 1e6;
    ContactListModel unseen;
    step.start();
    unseen.setContacts(held);
    const double fillMs = double(step.nsecsElapsed()) / 1e6;
    QCOMPARE(sectioned.size(), count);
    QCOMPARE(model->count(), count);

    // Scrolling from the top to the bottom.
    QList<double> frameMs;
    QElapsedTimer total;
    const qreal end = list->property("contentHeight").toReal() - list->height();
    const qreal top = list->property("originY").toReal();
    total.start();
    for (qreal offset = kTabScrollStep; offset < end + kTabScrollStep; offset += kTabScrollStep) {
        QElapsedTimer frame;
        frame.start();
        list->setProperty("contentY", top + std::min(offset, end));
        QVERIFY(nextFrame());
        frameMs.append(double(frame.nsecsElapsed()) / 1e6);
    }
    const double scrollMs = double(total.nsecsElapsed()) / 1e6;

    // A rename across letters: "u1" (its Latin name at B) becomes "周一".
    const int renamed = 1;
    const QString renamedId = u"u%1"_s.arg(renamed);
    const int rowBefore = model->rowOf(renamedId);
    int syncsBefore = 0;
    server.run([&](FakeBrevantServer &) {
        syncsBefore = routes->requestCount(QString::fromLatin1(FakeContactRoutes::kContactListPath));
        routes->addContact(tabBenchContact(renamed, u"周一"_s, kTabBenchEpoch.addSecs(count + 60)));
    });
    ModelSignalRecorder recorder(*model);
    double renameFrameMs = -1;
    QElapsedTimer sinceEvent;
    const auto renamedDrawn = connect(window, &QQuickWindow::frameSwapped, this, [&] {
        if (renameFrameMs < 0 && model->rowOf(renamedId) != rowBefore)
            renameFrameMs = double(sinceEvent.nsecsElapsed()) / 1e6;
    });
    sinceEvent.start();
    store.handleContactUpdate(QJsonObject{{u"status"_s, u"update"_s}, {u"toUserId"_s, renamedId}});
    QTRY_VERIFY_WITH_TIMEOUT(renameFrameMs >= 0, 30'000);
    QTRY_VERIFY(!store.isLoading());
    disconnect(renamedDrawn);
    int syncsAfter = 0;
    server.run([&](FakeBrevantServer &) {
        syncsAfter = routes->requestCount(QString::fromLatin1(FakeContactRoutes::kContactListPath));
    });
    const QStringList rowSignals = recorder.take();
    QCOMPARE(syncsAfter - syncsBefore, 1);
    QVERIFY2(!rowSignals.contains(u"reset"_s), qPrintable(rowSignals.join(u"; ")));
    QCOMPARE(rowSignals.size(), 2);
    QVERIFY2(rowSignals.at(0).startsWith(u"move "_s), qPrintable(rowSignals.join(u"; ")));
    QVERIFY2(rowSignals.at(1).startsWith(u"data "_s), qPrintable(rowSignals.join(u"; ")));
    QCOMPARE(model->rowAt(model->rowOf(renamedId)).section, u"Z"_s);

    QStringList frames;
    for (const RowsShown &step : std::as_const(shown))
        frames.append(u"%1 rows %2 ms"_s.arg(step.rows).arg(step.ms, 0, 'f', 1));
    qInfo("bench_contacts_tab: %d contacts synced in %.0f ms; first frame with the rows a notification brought: [%s]",
          count, syncMs, qPrintable(frames.join(u", "_s)));
    qInfo("bench_contacts_tab: unseen: contacts() %.1f ms, rows in sections %.1f ms, an empty model filled %.1f ms",
          contactsMs, rowsMs, fillMs);
    qInfo("bench_contacts_tab: scrolled end to end, %lld frames of %.0f px in %.0f ms: frame p50 %.2f ms, p95 %.2f ms, "
          "max %.2f ms",
          qsizetype(frameMs.size()), kTabScrollStep, scrollMs, percentile(frameMs, 0.5), percentile(frameMs, 0.95),
          percentile(frameMs, 1.0));
    qInfo("bench_contacts_tab: a rename across letters: %d sync request, row signals [%s], next frame %.1f ms after "
          "the event",
          syncsAfter - syncsBefore, qPrintable(rowSignals.join(u"; ")), renameFrameMs);
}

BREVANT_TEST_MAIN(BenchContactsTab)
#include "bench_contacts_tab.moc"
