#include "platform/signal_lifecycle_channel.h"
#include "test_registry.h"

#include <QStringList>
#include <QTest>

#include <signal.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// A real SIGTERM sent to this process arrives as "quit" on the UI thread.
class TestSignalLifecycleChannel : public QObject
{
    Q_OBJECT

private slots:
    void sigtermArrivesAsQuit();
};

void TestSignalLifecycleChannel::sigtermArrivesAsQuit()
{
    QStringList first;
    QStringList second;
    SignalLifecycleChannel &channel = SignalLifecycleChannel::shared();
    channel.setMethodCallHandler([&first](const QString &method) { first.append(method); });

    QCOMPARE(::kill(::getpid(), SIGTERM), 0);
    QTRY_COMPARE(first, QStringList{u"quit"_s});

    // A new handler replaces the old one.
    channel.setMethodCallHandler([&second](const QString &method) { second.append(method); });
    QCOMPARE(::kill(::getpid(), SIGTERM), 0);
    QTRY_COMPARE(second, QStringList{u"quit"_s});
    QCOMPARE(first.size(), 1);
}

BREVANT_TEST_GUILESS_MAIN(TestSignalLifecycleChannel)
#include "tst_signal_lifecycle_channel.moc"
