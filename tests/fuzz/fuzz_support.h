#pragma once

#include "core/models/model_parse_error.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

// A target that defines this to answer true runs under a QGuiApplication
// (offscreen), as rich text needs; every other under a QCoreApplication.
extern "C" bool brevantFuzzNeedsGuiApplication() __attribute__((weak));

// What every fuzz target shares: a Qt application object made once, a
// silent logger (a line per input would slow the run a hundredfold), and
// the process clock pinned, so that seeds stamped with a time stay inside
// the envelope's replay window.
namespace Fuzz {
// 2026-03-04T05:06:07Z, the instant the seed corpora were made for.
constexpr qint64 kPinnedNowMs = 1772600767000;

// Run by LLVMFuzzerInitialize, which this file defines for every target.
void initialise();

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The object the JSON text holds; an empty one when it holds anything else.
QJsonObject jsonObject(const uint8_t *data, size_t size);

// Aborts with `what` when `condition` is false: a finding, not a refusal.
void require(bool condition, const char *what);

// What `read` accepts must write a record that reads back and writes the
// same again; a refusal (ModelParseError) of the input itself is no finding.
template <typename Record, typename Read>
void requireStableRoundTrip(const QJsonObject &json, Read read)
{
    std::optional<Record> first;
    try {
        first = read(json);
    } catch (const ModelParseError &) {
        return;
    }
    const QJsonObject written = first->toJson();
    std::optional<Record> second;
    try {
        second = read(written);
    } catch (const ModelParseError &) {
        require(false, "a record the writer wrote does not read back");
    }
    require(second->toJson() == written, "a written record changes when read and written again");
}
} // namespace Fuzz
