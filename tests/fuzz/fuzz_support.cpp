#include "fuzz_support.h"

#include "core/utils/clock.h"
#include "core/utils/logger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QTimeZone>

#include <cstdio>
#include <cstdlib>
#include <memory>

void Fuzz::initialise()
{
    static int argc = 1;
    static char name[] = "brevant-fuzz";
    static char *argv[] = {name, nullptr};
    // Rich text (fonts, style sheets) needs the GUI application; the others the core one.
    static std::unique_ptr<QCoreApplication> app(brevantFuzzNeedsGuiApplication && brevantFuzzNeedsGuiApplication()
                                                     ? new QGuiApplication(argc, argv)
                                                     : new QCoreApplication(argc, argv));
    Logger::setWriterForTesting([](const QString &) {});
    Clock::setNowForTesting([] { return QDateTime::fromMSecsSinceEpoch(kPinnedNowMs, QTimeZone::utc()); });
    // A zone with daylight saving, so that wall-clock dates meet gaps and overlaps.
    Clock::setLocalTimeZoneForTesting(QTimeZone("Europe/Berlin"));
}

QJsonObject Fuzz::jsonObject(const uint8_t *data, size_t size)
{
    return QJsonDocument::fromJson(bytes(data, size)).object();
}

void Fuzz::require(bool condition, const char *what)
{
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// libFuzzer calls this once before the first input, in every target.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::initialise();
    return 0;
}
