/*
 * Recognises two image formats by comparing bytes at fixed offsets, after a length check that
 * keeps each index in range.
 */
#include "core/utils/image_bytes.h"

namespace {
constexpr qsizetype kGifSignatureBytes = 6;
// RIFF header (12) + "VP8X" (4) + chunk size (4) + the flags byte.
constexpr qsizetype kWebpExtendedHeaderBytes = 21;
constexpr qsizetype kWebpFlagsOffset = 20;
constexpr char kWebpAnimationFlag = 0x02;
} // namespace

bool isGifImageBytes(QByteArrayView bytes)
{
    if (bytes.size() < kGifSignatureBytes) return false;
    return bytes.first(4) == QByteArrayView("GIF8") && (bytes[4] == '7' || bytes[4] == '9') && bytes[5] == 'a';
}

bool isAnimatedWebpImageBytes(QByteArrayView bytes)
{
    if (bytes.size() < kWebpExtendedHeaderBytes) return false;
    // Bytes 4 to 7 hold the RIFF size and are skipped. Flags of 0x12, for example, give 0x12 &
    // 0x02 = 2, so the image counts as animated.
    return bytes.sliced(0, 4) == QByteArrayView("RIFF") && bytes.sliced(8, 4) == QByteArrayView("WEBP") &&
           bytes.sliced(12, 4) == QByteArrayView("VP8X") && (bytes[kWebpFlagsOffset] & kWebpAnimationFlag) != 0;
}
