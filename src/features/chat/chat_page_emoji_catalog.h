#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The emoji the chat screen's emoji sheet offers, by category, built once
// from the Unicode emoji properties of the linked ICU: every single code
// point that ICU counts as a recommended (RGI) emoji, in its emoji form (with
// the emoji variation selector where the character is text by default), and
// the RGI flags. Skin-tone and other component characters are left out.
struct ChatPageEmojiCategory
{
    QString key;
    // What assistive technology reads for the category's tab.
    QString label;
    // The emoji the tab shows.
    QString icon;
    QStringList emojis;
};

namespace ChatPageEmojiCatalog {
// In the order the sheet shows them: smileys first, then people, animals and
// nature, food, travel, activities, objects, symbols and flags. Every emoji
// is in exactly one category.
const QList<ChatPageEmojiCategory> &categories();
} // namespace ChatPageEmojiCatalog
