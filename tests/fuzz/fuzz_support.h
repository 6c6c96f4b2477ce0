#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <cstdint>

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
} // namespace Fuzz
