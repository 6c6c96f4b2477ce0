#pragma once

#include "features/chat/chat_page_emoji_recents.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// What the chat screen's emoji sheet shows: its tabs (the recent emoji, then
// the catalog's categories) and the emoji of each, and the recent picks,
// which it keeps over the process's preferences.
class ChatPageEmojiPicker : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // {"key", "label", "icon"} per tab; "recents" first.
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    // The tab the sheet opens on: the smileys.
    Q_PROPERTY(int initialTab READ initialTab CONSTANT)
    Q_PROPERTY(QStringList recents READ recents NOTIFY recentsChanged)

public:
    static constexpr int kRecentsTab = 0;

    explicit ChatPageEmojiPicker(QObject *parent = nullptr);
    ChatPageEmojiPicker(StorageService &storage, QObject *parent = nullptr);

    QVariantList tabs() const;
    int initialTab() const { return kRecentsTab + 1; }
    QStringList recents() const { return m_recents.recents(); }

    Q_INVOKABLE QStringList emojisOf(int tab) const;
    // The user picked `emoji`: it goes to the front of the recent ones.
    Q_INVOKABLE void remember(const QString &emoji);

signals:
    void recentsChanged();

private:
    ChatPageEmojiRecents m_recents;
};
