#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>

// The two ends of a test client run in a process of its own (see
// ScriptedPeerProcess): its script from the environment, its reports on
// standard output.
struct PeerProcessIo
{
    // The script's value of `name`, without the "BREVANT_PEER_" prefix.
    static QString setting(const char *name)
    {
        return qEnvironmentVariable((QByteArrayLiteral("BREVANT_PEER_") + name).constData());
    }
    // One "peer: <line>" report, flushed at once.
    static void say(const QString &line)
    {
        std::fputs(qPrintable(QStringLiteral("peer: ") + line + u'\n'), stdout);
        std::fflush(stdout);
    }
};
