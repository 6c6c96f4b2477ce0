/*
 * Checks SystemPip where the system offers no picture-in-picture window. The calls must answer
 * false at once and raise no signal, while signals emitted on the shared instance must still reach
 * its listeners. That instance outlives the tests, so a listener is tied to a context object whose
 * end removes its connections.
 */
#include "core/services/system_pip.h"
#include "run_task.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The system picture-in-picture bridge on a desktop without such a window:
// never supported, never entered, silent; its broadcasts still reach every
// listener that stays connected.
class TestSystemPip : public QObject
{
    Q_OBJECT

private slots:
    void checkSupportIsFalseOnEveryCall();
    void enterIsFalseAtOnceAndNothingFollows();
    void broadcastsReachEveryListenerLeft();
};

void TestSystemPip::checkSupportIsFalseOnEveryCall()
{
    // Repeated so that an answer that changes after the first call would show.
    for (int call = 0; call < 3; ++call) {
        QCoro::Task<bool> support = SystemPip::checkSupport();
        // Answered without a trip through the event loop.
        QVERIFY(support.isReady());
        QCOMPARE(runTask(std::move(support)), false);
        QVERIFY(SystemPip::isInitialized());
    }
}

void TestSystemPip::enterIsFalseAtOnceAndNothingFollows()
{
    // The spies are attached before the calls, so a signal raised during enter() itself is counted
    // too.
    QSignalSpy events(&SystemPip::instance(), &SystemPip::events);
    QSignalSpy toggles(&SystemPip::instance(), &SystemPip::togglePlayPauseRequests);

    QCoro::Task<bool> entered = SystemPip::enter(true, u"http://127.0.0.1:1/im/v1/file/v.mp4"_s, 16.0 / 9);
    QVERIFY(entered.isReady());
    QCOMPARE(runTask(std::move(entered)), false);
    QCoro::Task<> told = SystemPip::updatePlayState(false);
    QVERIFY(told.isReady());
    runTask(std::move(told));

    // Whatever a backend would post has been delivered by now.
    QCoreApplication::sendPostedEvents();
    // Also runs timers and other sources that are due, beyond the events posted above.
    QCoreApplication::processEvents();
    QCOMPARE(events.count(), 0);
    QCOMPARE(toggles.count(), 0);
}

void TestSystemPip::broadcastsReachEveryListenerLeft()
{
    // The root view and the gallery listen at once; the gallery goes first.
    QList<SystemPipEvent> shell;
    QList<SystemPipEvent> gallery;
    int galleryToggles = 0;
    // Declared after the lists its handler writes to, so it is destroyed first and the connection
    // ends before they do.
    QObject shellScope;
    auto galleryScope = std::make_unique<QObject>();
    connect(&SystemPip::instance(), &SystemPip::events, &shellScope,
            [&](const SystemPipEvent &event) { shell.append(event); });
    connect(&SystemPip::instance(), &SystemPip::events, galleryScope.get(),
            [&](const SystemPipEvent &event) { gallery.append(event); });
    // Kept to check below that destroying the context object really ended the connection.
    const QMetaObject::Connection galleryToggle = connect(&SystemPip::instance(), &SystemPip::togglePlayPauseRequests,
                                                          galleryScope.get(), [&] { ++galleryToggles; });

    const SystemPipEvent active{.isActive = true};
    // Sender and listeners share a thread, so the handlers have run by the time emit returns and
    // no event loop is needed.
    emit SystemPip::instance().events(active);
    QCOMPARE(shell, QList{active});
    QCOMPARE(gallery, QList{active});
    emit SystemPip::instance().togglePlayPauseRequests();
    QCOMPARE(galleryToggles, 1);

    // Ends both of the gallery's connections, for events and for toggles; the shell's stays.
    galleryScope.reset();
    QVERIFY(!galleryToggle);
    const SystemPipEvent failed{.isError = true, .message = u"busy"_s};
    emit SystemPip::instance().events(failed);
    emit SystemPip::instance().togglePlayPauseRequests();
    // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
    QCOMPARE(shell, (QList{active, failed}));
    QCOMPARE(gallery, QList{active});
    QCOMPARE(galleryToggles, 1);
}

BREVANT_TEST_GUILESS_MAIN(TestSystemPip)
#include "tst_system_pip.moc"
