// A call line another process sends to a window's local channel: parsing
// either refuses it with a reason or gives a call that names a method, whose
// own line parses back to the same call.
#include "fuzz_support.h"
#include "platform/window_channel_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray line = Fuzz::bytes(data, size);
    QString error;
    const auto frame = WindowChannelFrame::parse(line, &error);
    if (!frame) {
        Fuzz::require(!error.isEmpty(), "a refused call without a reason");
        return 0;
    }
    Fuzz::require(!frame->method.isEmpty(), "a call without a method");
    const QByteArray written = frame->toLine();
    Fuzz::require(!written.contains('\n'), "a written call that spans lines");
    const auto again = WindowChannelFrame::parse(written);
    Fuzz::require(again && again->channel == frame->channel && again->method == frame->method &&
                      again->arguments == frame->arguments,
                  "a written call that does not read back");
    return 0;
}
