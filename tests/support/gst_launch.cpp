/*
 * Runs the tool as a child process, blocking for up to 30 seconds, and reports success only after
 * exit code 0 with the output file present.
 */
#include "gst_launch.h"

#include <QFile>
#include <QProcess>

using namespace Qt::StringLiterals;

bool runGstLaunch(const QStringList &pipeline, const QString &output)
{
    QProcess gst;
    gst.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    gst.start(u"gst-launch-1.0"_s, QStringList{u"-q"_s} + pipeline);
    if (!gst.waitForFinished(30'000) || gst.exitStatus() != QProcess::NormalExit || gst.exitCode() != 0) {
        qWarning("gst-launch-1.0 failed to write %s", qPrintable(output));
        return false;
    }
    return QFile::exists(output);
}
