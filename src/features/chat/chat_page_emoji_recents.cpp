/*
 * Reads the list from the preferences at each call and holds no copy, so add() is a full read,
 * change and write back.
 */
#include "features/chat/chat_page_emoji_recents.h"

#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/storage_service.h"

using namespace Qt::StringLiterals;

ChatPageEmojiRecents::ChatPageEmojiRecents(StorageService &storage)
    : m_storage(storage)
{
}

QStringList ChatPageEmojiRecents::recents() const
{
    QStringList stored = m_storage.getStringList(QString::fromLatin1(kEntry)).value_or(QStringList());
    // Stored data is cleaned on reading, before the cut, so blanks and repeats do not use up
    // places.
    stored.removeAll(QString());
    stored.removeDuplicates();
    if (stored.size() > kMaxRecents) stored.resize(kMaxRecents);
    return stored;
}

void ChatPageEmojiRecents::add(const QString &emoji)
{
    if (emoji.isEmpty()) return;
    QStringList updated = recents();
    // Removing before prepending moves a known emoji: picking C from A, B, C gives C, A, B. A new
    // one on a full list makes 29, and the last is cut.
    updated.removeAll(emoji);
    updated.prepend(emoji);
    if (updated.size() > kMaxRecents) updated.resize(kMaxRecents);
    try {
        m_storage.setStringList(QString::fromLatin1(kEntry), updated);
    } catch (const StorageError &error) {
        Logger::warning(u"Failed to keep the recent emoji: "_s + errorText(error), u"ChatPage"_s);
    }
}
