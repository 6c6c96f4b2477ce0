// The router's decoding of inbound frames and the handlers it dispatches
// them to, which read the typed models: one frame text per input.
#include "core/services/unified_message_router.h"
#include "fuzz_support.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static UnifiedMessageRouter *const router = [] {
        auto *made = new UnifiedMessageRouter();
        made->initialize();
        return made;
    }();
    router->routeRawMessage(QString::fromUtf8(Fuzz::bytes(data, size)));
    // Dispatch is queued: deliver it now, so the handlers run on this input.
    QCoreApplication::sendPostedEvents(router);
    return 0;
}
