// The argument text of a media-preview child window, as the command line
// hands it over: reading either refuses it or gives arguments whose written
// form reads back with the same items.
#include "core/api/ordered_json_object.h"
#include "features/media_preview/media_preview_window_arguments.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto arguments = MediaPreviewWindowArguments::tryParse(QString::fromUtf8(Fuzz::bytes(data, size)));
    if (!arguments) return 0;
    // What was read is written back in a form that reads again, item for item.
    const QString written = QString::fromUtf8(arguments->toJson().toJsonText());
    const auto again = MediaPreviewWindowArguments::tryParse(written);
    Fuzz::require(again.has_value(), "written arguments that do not read back");
    Fuzz::require(again->messages.size() == arguments->messages.size() &&
                      again->cloudFiles.size() == arguments->cloudFiles.size(),
                  "written arguments that lose items");
    return 0;
}
