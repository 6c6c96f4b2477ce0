#pragma once

#include <QByteArrayView>

// Signature checks that tell animated avatars apart, so they stay animated.
// Both read at most the first 21 bytes and answer false on short or foreign data.

// GIF87a or GIF89a.
bool isGifImageBytes(QByteArrayView bytes);

// An extended WebP (RIFF....WEBPVP8X) whose header has the animation flag set.
bool isAnimatedWebpImageBytes(QByteArrayView bytes);
