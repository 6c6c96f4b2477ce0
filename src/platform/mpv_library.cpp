#include "platform/mpv_library.h"

#include "platform/mpv_player.h"

#include <QLibrary>

using namespace Qt::StringLiterals;

namespace {
struct LoadedMpv
{
    MpvApi api;
    // Empty once every entry point was found.
    QString error;
};

// libmpv is opened the first time a player starts, not with the program: it
// brings FFmpeg and its codec libraries (some 26 MiB resident) into the
// process, which a session that plays nothing never needs.
LoadedMpv loadMpv()
{
    // The library of the client API this file was built against (libmpv.so.2
    // for API 2.x); it stays loaded for the rest of the process.
    QLibrary library(u"mpv"_s, int(MPV_CLIENT_API_VERSION >> 16));
    LoadedMpv loaded;
    if (!library.load()) {
        loaded.error = u"libmpv could not be loaded: "_s + library.errorString();
        return loaded;
    }
#define BREVANT_MPV_RESOLVE(name)                                                                                      \
    loaded.api.name = reinterpret_cast<decltype(&::name)>(library.resolve(#name));                                     \
    if (!loaded.api.name) loaded.error = u"libmpv lacks " #name ""_s;
    BREVANT_MPV_FUNCTIONS(BREVANT_MPV_RESOLVE)
#undef BREVANT_MPV_RESOLVE
    return loaded;
}
} // namespace

const MpvApi &mpv()
{
    static const LoadedMpv loaded = loadMpv();
    if (!loaded.error.isEmpty()) throw MpvPlayerError(loaded.error);
    return loaded.api;
}

QString mpvErrorText(int error)
{
    return QString::fromUtf8(mpv().mpv_error_string(error));
}
