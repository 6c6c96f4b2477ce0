/*
 * Makes the files audio tests play, one real WAV and one arbitrary text, and player options that
 * need no sound device.
 */
#include "sound_files.h"

#include "gst_launch.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// 441 samples at 44 100 Hz: one buffer is 10 ms, so the length is exact.
constexpr int kSamplesPerBuffer = 441;
constexpr int kBufferMilliseconds = 10;
} // namespace

bool SoundFiles::writeSineWav(const QString &path, int milliseconds)
{
    // Integer division below would silently shorten other lengths: 1005 ms would give 100 buffers,
    // or 1000 ms. A valid 1500 ms gives 150 buffers of 441 samples, 66150 per channel.
    if (milliseconds % kBufferMilliseconds != 0) {
        qWarning("writeSineWav: %d ms is not a multiple of %d ms", milliseconds, kBufferMilliseconds);
        return false;
    }
    return runGstLaunch({u"audiotestsrc"_s, u"num-buffers=%1"_s.arg(milliseconds / kBufferMilliseconds),
                         u"samplesperbuffer=%1"_s.arg(kSamplesPerBuffer), u"!"_s,
                         u"audio/x-raw,rate=44100,channels=2"_s, u"!"_s, u"wavenc"_s, u"!"_s, u"filesink"_s,
                         u"location=%1"_s.arg(path)},
                        path);
}

bool SoundFiles::writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    // WriteOnly replaces what the file held, and a short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

MpvPlayerOptions SoundFiles::silentPlayer()
{
    MpvPlayerOptions options;
    options.audioOutput = "null";
    return options;
}
