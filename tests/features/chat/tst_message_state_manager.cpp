/*
 * Sets transfer percentages and conversation flags on a MessageStateManager and compares what it
 * reports with what a notifier for the same message has announced. The manager stores the
 * percentages, while a notifier is a shared view of one message's upload and download pair that
 * exists as long as somebody holds it. Tests that watch changes must therefore take and hold the
 * notifier before making them. Signals are counted right after the calls, with no event loop in
 * between.
 */
#include "features/chat/message_state_manager.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The message that applyProgressStep() changes and progressNotifications() watches; both must use
// the same id or no signal would be counted.
const QString kProgressMessage = u"m_progress"_s;

// Applies one step ("up 40", "down 10", "clearUp", "clearDown", "clearAll").
void applyProgressStep(MessageStateManager &states, const QString &step)
{
    // "up 40" becomes "up" and "40", while "clearUp" stays a single word. The second word is
    // therefore read only in the two branches that need a number.
    const QStringList words = step.split(u' ');
    const QString &verb = words.constFirst();
    if (verb == "up"_L1)
        states.updateUploadProgress(kProgressMessage, words.at(1).toInt());
    else if (verb == "down"_L1)
        states.updateDownloadProgress(kProgressMessage, words.at(1).toInt());
    else if (verb == "clearUp"_L1)
        states.clearUploadProgress(kProgressMessage);
    else if (verb == "clearDown"_L1)
        states.clearDownloadProgress(kProgressMessage);
    else if (verb == "clearAll"_L1)
        states.clearAllStates();
    else
        QFAIL(qPrintable(u"unknown step "_s + step));
}
} // namespace

// Lets the data table carry optional percentages as column values. The macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(std::optional<int>)

// The chat store's loading flags and the transfer percentages that message
// views watch: what a watcher is told, and when a notifier goes away.
class TestMessageStateManager : public QObject
{
    Q_OBJECT

private slots:
    void progressNotifications_data();
    void progressNotifications();
    void notifierStartsWithTheCurrentPair();
    void notifierLivesWhileHeld();
    void clearAllStatesKeepsDownloads();
    void conversationFlags();
};

// An empty optional means that no transfer is known, which differs from 0 percent. The count is of
// changes to the pair, not of calls.
void TestMessageStateManager::progressNotifications_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("notifications");
    QTest::addColumn<std::optional<int>>("upload");
    QTest::addColumn<std::optional<int>>("download");

    QTest::newRow("the same upload value twice notifies once")
        << QStringList{u"up 40"_s, u"up 40"_s} << 1 << std::optional(40) << std::optional<int>();
    // The pair goes from 40 and absent to 40 and 10, then to 41 and 10: three different values,
    // three signals.
    QTest::newRow("each change of either direction notifies")
        << QStringList{u"up 40"_s, u"down 10"_s, u"up 41"_s} << 3 << std::optional(41) << std::optional(10);
    QTest::newRow("the same download value twice notifies once")
        << QStringList{u"down 5"_s, u"down 5"_s, u"down 5"_s} << 1 << std::optional<int>() << std::optional(5);
    QTest::newRow("clearing what is not there tells nobody")
        << QStringList{u"clearUp"_s, u"clearDown"_s} << 0 << std::optional<int>() << std::optional<int>();
    // Reaching 100 does not remove the percentage by itself; the explicit clear does, and counts
    // as the second change.
    QTest::newRow("a finished upload goes back to absent")
        << QStringList{u"up 100"_s, u"clearUp"_s} << 2 << std::optional<int>() << std::optional<int>();
    // The third signal comes from clearAll, which turns 30 and 60 into absent and 60.
    QTest::newRow("sign-out drops the upload and keeps the download")
        << QStringList{u"up 30"_s, u"down 60"_s, u"clearAll"_s} << 3 << std::optional<int>() << std::optional(60);
}

void TestMessageStateManager::progressNotifications()
{
    QFETCH(QStringList, steps);
    QFETCH(int, notifications);
    QFETCH(std::optional<int>, upload);
    QFETCH(std::optional<int>, download);
    MessageStateManager states;
    // Taken before the steps and held to the end, since a notifier nobody holds goes away and the
    // spy would have nothing to watch.
    const std::shared_ptr<MessageTransferProgressNotifier> notifier = states.transferNotifier(kProgressMessage);
    QSignalSpy changed(notifier.get(), &MessageTransferProgressNotifier::valueChanged);

    for (const QString &step : steps)
        applyProgressStep(states, step);

    QCOMPARE(changed.size(), notifications);
    // Checked on both sides, because the notifier's value and the manager's own record could drift
    // apart.
    const MessageTransferProgress expected{.uploadPercent = upload, .downloadPercent = download};
    QCOMPARE(notifier->value(), expected);
    QCOMPARE(states.transferProgress(kProgressMessage), expected);
    // The property gives an invalid QVariant for an absent percentage, so a view can tell it from
    // a real 0.
    QCOMPARE(notifier->uploadPercent(), upload ? QVariant(*upload) : QVariant());
}

// Both updates happen while no notifier exists. One created afterwards must pick up the stored
// values, and those of its own message alone.
void TestMessageStateManager::notifierStartsWithTheCurrentPair()
{
    MessageStateManager states;
    states.updateUploadProgress(kProgressMessage, 25);
    states.updateDownloadProgress(u"m_other"_s, 70);

    const std::shared_ptr<MessageTransferProgressNotifier> notifier = states.transferNotifier(kProgressMessage);

    QCOMPARE(notifier->value(), (MessageTransferProgress{.uploadPercent = 25, .downloadPercent = std::nullopt}));
    QCOMPARE(states.transferNotifier(u"m_other"_s)->value().downloadPercent, std::optional(70));
}

void TestMessageStateManager::notifierLivesWhileHeld()
{
    MessageStateManager states;
    std::shared_ptr<MessageTransferProgressNotifier> first = states.transferNotifier(kProgressMessage);
    std::shared_ptr<MessageTransferProgressNotifier> second = states.transferNotifier(kProgressMessage);
    // Two requests for one message share a single notifier, so all its views hear the same signal.
    QCOMPARE(first.get(), second.get());
    // A long session shows and scrolls past thousands of messages.
    for (int i = 0; i < 1000; ++i)
        states.transferNotifier(u"m_%1"_s.arg(i));
    // The thousand temporaries were released as soon as they were returned. The one left is shared
    // by first and second.
    QCOMPARE(states.liveNotifierCount(), 1);

    first.reset();
    // One holder remains. The count falls to 0 with the second reset, which shows that the manager
    // itself does not keep notifiers alive.
    QCOMPARE(states.liveNotifierCount(), 1);
    second.reset();
    QCOMPARE(states.liveNotifierCount(), 0);

    // The percentages outlive their notifiers: a view that comes back reads them.
    states.updateUploadProgress(kProgressMessage, 80);
    QCOMPARE(states.transferNotifier(kProgressMessage)->value().uploadPercent, std::optional(80));

    // A notifier held past its manager is only let go.
    std::shared_ptr<MessageTransferProgressNotifier> orphan;
    {
        // Reverses the usual order of destruction: the manager goes first, so releasing the
        // notifier afterwards must not reach back into it.
        MessageStateManager shortLived;
        orphan = shortLived.transferNotifier(kProgressMessage);
    }
    orphan.reset();
}

void TestMessageStateManager::clearAllStatesKeepsDownloads()
{
    MessageStateManager states;
    states.updateUploadProgress(u"m_up"_s, 10);
    states.updateDownloadProgress(u"m_down"_s, 20);
    // Both flags are set to the opposite of their defaults, so the checks after clearing can tell
    // a reset from a value that was never touched.
    states.setLoading(u"c1"_s, true);
    states.setHasMoreMessages(u"c1"_s, false);
    const std::shared_ptr<MessageTransferProgressNotifier> uploading = states.transferNotifier(u"m_up"_s);

    // Clears uploads and conversation flags together but leaves downloads, and must also update
    // notifiers that are still held.
    states.clearAllStates();

    QCOMPARE(states.downloadProgress(u"m_down"_s), std::optional(20));
    QCOMPARE(states.uploadProgress(u"m_up"_s), std::nullopt);
    // A view still showing the upload no longer shows a percentage.
    QCOMPARE(uploading->value().uploadPercent, std::nullopt);
    // Clearing means returning to the defaults: not loading, and more messages assumed to exist.
    QVERIFY(!states.isLoading(u"c1"_s));
    QVERIFY(states.hasMoreMessages(u"c1"_s));
}

void TestMessageStateManager::conversationFlags()
{
    MessageStateManager states;
    // Asking about an unknown conversation gives the defaults. "More messages" starts as true, so
    // a conversation not yet opened is not taken for fully loaded.
    QVERIFY(!states.isLoading(u"never"_s));
    QVERIFY(states.hasMoreMessages(u"never"_s));

    states.setLoading(u"c1"_s, true);
    states.setHasMoreMessages(u"c1"_s, false);
    // c2 is the control: it must keep its flag when c1 is cleared.
    states.setHasMoreMessages(u"c2"_s, false);
    QVERIFY(states.isLoading(u"c1"_s));
    QVERIFY(!states.hasMoreMessages(u"c1"_s));

    states.clearConversationState(u"c1"_s);
    QVERIFY(!states.isLoading(u"c1"_s));
    QVERIFY(states.hasMoreMessages(u"c1"_s));
    QVERIFY(!states.hasMoreMessages(u"c2"_s));
}

BREVANT_TEST_APPLESS_MAIN(TestMessageStateManager)
#include "tst_message_state_manager.moc"
