/*
 * Builds small WebM files by handing gst-launch-1.0 argument lists to runGstLaunch. Both writers
 * share soundTrack, whose chain ends in whatever `into` names: the muxer already in the pipeline,
 * or a new webmmux when the sound is alone.
 */
#include "video_files.h"

#include "gst_launch.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {
QStringList soundTrack(const QString &into)
{
    // The source stops after 10 buffers, and that end of stream lets the muxer finish the file and
    // the tool exit.
    return {u"audiotestsrc"_s, u"num-buffers=10"_s, u"!"_s, u"audioconvert"_s, u"!"_s, u"vorbisenc"_s, u"!"_s, into};
}
} // namespace

bool VideoFiles::writeWebm(const QString &path, QSize size, bool withSound, int frames)
{
    // The muxer is named so that both branches can end in "mux.". The default 5 frames at 10 a
    // second make half a second of video.
    QStringList pipeline{u"webmmux"_s,
                         u"name=mux"_s,
                         u"!"_s,
                         u"filesink"_s,
                         u"location=%1"_s.arg(path),
                         u"videotestsrc"_s,
                         u"num-buffers=%1"_s.arg(frames),
                         u"!"_s,
                         u"video/x-raw,width=%1,height=%2,framerate=10/1"_s.arg(size.width()).arg(size.height()),
                         u"!"_s,
                         // Real-time at its fastest: a test clip is written in a fifth of the time.
                         u"vp8enc"_s,
                         u"deadline=1"_s,
                         u"cpu-used=16"_s,
                         u"!"_s,
                         u"mux."_s};
    if (withSound) pipeline += soundTrack(u"mux."_s);
    return runGstLaunch(pipeline, path);
}

bool VideoFiles::writeSoundOnlyWebm(const QString &path)
{
    return runGstLaunch(soundTrack(u"webmmux"_s) + QStringList{u"!"_s, u"filesink"_s, u"location=%1"_s.arg(path)},
                        path);
}
