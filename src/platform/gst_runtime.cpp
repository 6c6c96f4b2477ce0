#include "platform/gst_runtime.h"

#include <QLibrary>

#include <array>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
struct LoadedGst
{
    GstApi api;
    // Empty once everything was found and GStreamer started.
    QString error;
};

LoadedGst loadGst()
{
    LoadedGst loaded;
    // They stay loaded for the rest of the process.
    std::array<std::unique_ptr<QLibrary>, 3> libraries{
        std::make_unique<QLibrary>(u"gstreamer-1.0"_s, 0),
        std::make_unique<QLibrary>(u"gstvideo-1.0"_s, 0),
        std::make_unique<QLibrary>(u"gstapp-1.0"_s, 0),
    };
    for (const auto &library : libraries) {
        if (library->load()) continue;
        loaded.error = u"GStreamer could not be loaded: "_s + library->errorString();
        return loaded;
    }
    // A symbol of any of them, or of the GLib libraries they bring.
    const auto resolve = [&libraries](const char *symbol) -> QFunctionPointer {
        for (const auto &library : libraries) {
            if (const QFunctionPointer found = library->resolve(symbol)) return found;
        }
        return nullptr;
    };
#define BREVANT_GST_RESOLVE(name)                                                                                      \
    loaded.api.name = reinterpret_cast<decltype(&::name)>(resolve(#name));                                             \
    if (!loaded.api.name) loaded.error = u"GStreamer lacks " #name ""_s;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    BREVANT_GST_FUNCTIONS(BREVANT_GST_RESOLVE)
    G_GNUC_END_IGNORE_DEPRECATIONS
#undef BREVANT_GST_RESOLVE
    const auto type = [&resolve, &loaded](const char *variable) -> GType {
        const auto *value = reinterpret_cast<const GType *>(resolve(variable));
        if (!value) loaded.error = u"GStreamer lacks "_s + QString::fromLatin1(variable);
        return value ? *value : 0;
    };
    // Read after gst_init, which registers them.
    if (!loaded.error.isEmpty()) return loaded;
    if (!loaded.api.gst_is_initialized()) loaded.api.gst_init(nullptr, nullptr);
    loaded.api.fractionType = type("_gst_fraction_type");
    loaded.api.intRangeType = type("_gst_int_range_type");
    return loaded;
}
} // namespace

const GstApi &GstRuntime::api()
{
    // Thread-safe: the frame grabber starts it from a worker thread.
    static const LoadedGst loaded = loadGst();
    if (!loaded.error.isEmpty()) throw GstRuntimeError(loaded.error);
    return loaded.api;
}
