// The fake forwarding unit in a process of its own, for the conference
// screen's benchmark: "tests_benchmarks conference_unit_process" starts a
// fake server whose conference endpoint plays the unit with scripted
// members, each sending Opus audio and VP8 video of the given size, and
// serves until it is killed. Its script comes from the environment:
//   BREVANT_UNIT_USER, _TOKEN (the one client's session), _MEMBERS (how
//   many scripted members), _WIDTH, _HEIGHT (their pictures).
// It tells on standard output "unit: ready <host>" once it listens; each line
// on its standard input makes it announce its members to the client, which
// it acknowledges with "unit: announced".
#include "conference_session.h"
#include "fake_sfu_media.h"
#include "test_registry.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTest>

#include <cstdio>

using namespace Qt::StringLiterals;

class ConferenceUnitProcess : public QObject
{
    Q_OBJECT

private slots:
    void serveConference();

private:
    static void say(const QString &line)
    {
        std::fputs(qPrintable(u"unit: "_s + line + u'\n'), stdout);
        std::fflush(stdout);
    }
    static QString setting(const char *name)
    {
        return qEnvironmentVariable((QByteArrayLiteral("BREVANT_UNIT_") + name).constData());
    }
};

void ConferenceUnitProcess::serveConference()
{
    if (setting("USER").isEmpty()) QSKIP("run by the conference screen's benchmark");
    const QString user = setting("USER");
    ConferenceSession conference;
    QVERIFY(conference.start(user, setting("TOKEN")));
    FakeSfuMedia media(conference.endpoint);
    media.setVideoSize(QSize(setting("WIDTH").toInt(), setting("HEIGHT").toInt()));
    const int members = setting("MEMBERS").toInt();
    for (int i = 0; i < members; ++i) {
        const QString id = u"m%1"_s.arg(i + 2);
        media.addScriptedMember(id, {{u"a-"_s + id, u"audio"_s}, {u"v-"_s + id, u"video"_s}});
    }
    // A line on standard input: the client's conference is up, tell it of the members.
    QSocketNotifier input(0, QSocketNotifier::Read);
    connect(&input, &QSocketNotifier::activated, this, [&] {
        char line[64];
        if (!std::fgets(line, sizeof line, stdin)) {
            input.setEnabled(false);
            return;
        }
        media.announceMembers(conference.connectionOf(user));
        say(u"announced"_s);
    });
    say(u"ready "_s + conference.session.server.host());
    // Until the benchmark that started it kills it.
    QEventLoop().exec();
}

BREVANT_TEST_GUILESS_MAIN(ConferenceUnitProcess)
#include "conference_unit_process.moc"
