// The argument text of a media-preview child window, as the command line
// hands it over: reading either refuses it or gives arguments whose lists
// hold objects only, which the gallery reads as records.
#include "features/media_preview/media_preview_window_arguments.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto arguments = MediaPreviewWindowArguments::tryParse(QString::fromUtf8(Fuzz::bytes(data, size)));
    if (!arguments) return 0;
    for (const QJsonArray &list : {arguments->messages, arguments->cloudFiles}) {
        for (const QJsonValue &item : list)
            Fuzz::require(item.isObject(), "a listed item that is not an object");
    }
    return 0;
}
