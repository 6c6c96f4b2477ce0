#pragma once

#include <QString>

// The letter group of a name in lists sorted the Chinese way: a Latin
// letter stands for itself, a Chinese character for the first letter of its
// toneless pinyin (张 → Z), any other character for itself (upper-cased),
// and an empty name, or a Chinese character the conversion cannot spell,
// for "#". A character outside the Basic Multilingual Plane (an emoji)
// counts whole, never as half of its surrogate pair.
namespace PinyinInitial {
QString of(const QString &name);

// The toneless pinyin of one code point when it is a Han character (for
// example "zhang"); the character itself otherwise; empty when a Han
// character cannot be spelled. Each code point is converted once per process.
QString spell(char32_t codePoint);
} // namespace PinyinInitial
