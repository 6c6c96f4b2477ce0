// The ISO-8601 reader of every date the server sends, and the writer that
// sends dates back (history cursors), over any text and any instant.
#include "core/models/iso_date_time.h"
#include "fuzz_support.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Any eight bytes are an instant: it is written without fault, and when
    // its text is within the readable range it reads back as the same instant.
    if (size >= sizeof(qint64)) {
        qint64 microseconds = 0;
        std::memcpy(&microseconds, data, sizeof microseconds);
        const IsoDateTime instant = IsoDateTime::fromMicrosecondsSinceEpoch(microseconds);
        const QString written = instant.toString();
        (void)instant.toDateTime();
        if (const auto back = IsoDateTime::parse(written))
            Fuzz::require(*back == instant, "a written instant reads back as another");
    }

    const QString text = QString::fromUtf8(Fuzz::bytes(data, size));
    const auto parsed = IsoDateTime::parse(text);
    if (!parsed) return 0;
    const QString written = parsed->toString();
    const auto back = IsoDateTime::parse(written);
    Fuzz::require(back && *back == *parsed, "an accepted date does not survive writing and reading");
    // The same wall-clock text read as UTC ("Z" added) lies within a day of
    // the local reading: no zone is further off than that.
    if (const auto asUtc = IsoDateTime::parse(text + u'Z')) {
        const qint64 apart = parsed->toMicrosecondsSinceEpoch() - asUtc->toMicrosecondsSinceEpoch();
        Fuzz::require(apart > -86'400'000'000LL && apart < 86'400'000'000LL,
                      "a date without a zone is read more than a day from the same date in UTC");
    }
    return 0;
}
