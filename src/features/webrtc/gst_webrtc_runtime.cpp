/*
 * Opens the libraries, fills the function table and proves that webrtcbin can be created, all
 * within the initialisation of one static. The loader reports failure as text instead of throwing,
 * and api() turns that text into an exception. GStreamer is initialised first because the probe at
 * the end creates an element.
 */
#include "features/webrtc/gst_webrtc_runtime.h"

#include <QLibrary>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
struct LoadedGstWebRtc
{
    GstWebRtcApi api;
    // Empty once everything was found.
    QString error;
};

LoadedGstWebRtc loadGstWebRtc()
{
    LoadedGstWebRtc loaded;
    try {
        GstRuntime::api(); // GStreamer itself, initialised
    } catch (const GstRuntimeError &error) {
        loaded.error = QString::fromUtf8(error.what());
        return loaded;
    }
    // They stay loaded for the rest of the process.
    std::vector<std::unique_ptr<QLibrary>> libraries;
    for (const auto &[name, version] :
         {std::pair{u"gstreamer-1.0"_s, 0}, std::pair{u"gstapp-1.0"_s, 0}, std::pair{u"gstvideo-1.0"_s, 0},
          std::pair{u"gstsdp-1.0"_s, 0}, std::pair{u"gstwebrtc-1.0"_s, 0}, std::pair{u"nice"_s, 10}}) {
        auto library = std::make_unique<QLibrary>(name, version);
        if (!library->load()) {
            loaded.error = u"GStreamer's WebRTC libraries could not be loaded: "_s + library->errorString();
            return loaded;
        }
        libraries.push_back(std::move(library));
    }
    // The first library that yields the symbol wins. GLib functions such as g_free have no entry
    // in the list; the lookup reaches them through the libraries' own dependencies.
    const auto resolve = [&libraries](const char *symbol) -> QFunctionPointer {
        for (const auto &library : libraries) {
            if (const QFunctionPointer found = library->resolve(symbol)) return found;
        }
        return nullptr;
    };
// A missing symbol doesn't stop the expansion, so with several missing the error names the last
// one.
#define BREVANT_GST_WEBRTC_RESOLVE(name)                                                                               \
    loaded.api.name = reinterpret_cast<decltype(&::name)>(resolve(#name));                                             \
    if (!loaded.api.name) loaded.error = u"GStreamer's WebRTC libraries lack " #name ""_s;
    BREVANT_GST_WEBRTC_FUNCTIONS(BREVANT_GST_WEBRTC_RESOLVE)
#undef BREVANT_GST_WEBRTC_RESOLVE
    if (!loaded.error.isEmpty()) return loaded;
    // The element lives in a plugin of its own (gstreamer1.0-plugins-bad).
    GstElement *probe = loaded.api.gst_element_factory_make("webrtcbin", nullptr);
    if (!probe) {
        loaded.error = u"GStreamer has no webrtcbin element"_s;
        return loaded;
    }
    loaded.api.gst_object_unref(probe);
    return loaded;
}
} // namespace

const GstWebRtcApi &GstWebRtcRuntime::api()
{
    // Initialised once even with concurrent callers. A failed load is kept too: later calls throw
    // the same error without trying again.
    static const LoadedGstWebRtc loaded = loadGstWebRtc();
    if (!loaded.error.isEmpty()) throw GstRuntimeError(loaded.error);
    return loaded.api;
}
