/*
 * Joins the stored recent emoji and the fixed catalog into one list of tabs for QML. The position
 * in tabs() is the index emojisOf() expects, so both must keep the recents first and the
 * categories in catalog order.
 */
#include "features/chat/chat_page_emoji_picker.h"

#include "core/utils/storage_service.h"
#include "features/chat/chat_page_emoji_catalog.h"

using namespace Qt::StringLiterals;

ChatPageEmojiPicker::ChatPageEmojiPicker(QObject *parent)
    : ChatPageEmojiPicker(StorageService::instance(), parent)
{
}

ChatPageEmojiPicker::ChatPageEmojiPicker(StorageService &storage, QObject *parent)
    : QObject(parent)
    , m_recents(storage)
{
}

QVariantList ChatPageEmojiPicker::tabs() const
{
    QVariantList tabs{QVariantMap{{u"key"_s, u"recents"_s}, {u"label"_s, u"最近使用"_s}, {u"icon"_s, u"🕘"_s}}};
    for (const ChatPageEmojiCategory &category : ChatPageEmojiCatalog::categories())
        tabs.append(QVariantMap{{u"key"_s, category.key}, {u"label"_s, category.label}, {u"icon"_s, category.icon}});
    return tabs;
}

QStringList ChatPageEmojiPicker::emojisOf(int tab) const
{
    if (tab == kRecentsTab) return recents();
    const QList<ChatPageEmojiCategory> &categories = ChatPageEmojiCatalog::categories();
    // Shifts past the recents tab: with kRecentsTab 0, tab 1 is category 0. Negative or too large
    // tabs give an empty list.
    const int index = tab - kRecentsTab - 1;
    if (index < 0 || index >= categories.size()) return {};
    return categories.at(index).emojis;
}

void ChatPageEmojiPicker::remember(const QString &emoji)
{
    m_recents.add(emoji);
    // Emitted without knowing whether the list changed, as add() reports neither an empty text nor
    // a failed store.
    emit recentsChanged();
}
