// The router's decoding of inbound frames and the handlers it dispatches
// them to, which read the typed models, and for call frames the signalling's
// readers of offers, answers, candidates and media states, which every
// callback set makes run: one frame text per input.
#include "core/services/unified_message_router.h"
#include "features/webrtc/signaling_service.h"
#include "fuzz_support.h"
#include "signal_recorder.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QStringList heard;
    static UnifiedMessageRouter *const router = [] {
        auto *made = new UnifiedMessageRouter();
        made->initialize();
        // Over no transport: it only hears.
        auto *signaling = new SignalingService(QStringLiteral("u1001"), *made, nullptr, CallTimings{});
        recordSignals(*signaling, heard);
        return made;
    }();
    router->routeRawMessage(QString::fromUtf8(Fuzz::bytes(data, size)));
    // Dispatch is queued: deliver it now, so the handlers run on this input.
    QCoreApplication::sendPostedEvents(router);
    heard.clear();
    return 0;
}
