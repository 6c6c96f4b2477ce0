// The chat screen controller's mentions: "@" typed into a group
// conversation's input, the member picker, the held mentions beside the text.
#include "core/navigation/custom_navigator.h"
#include "core/routes/app_routes.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/chat/chat_page_controller.h"
#include "shared/utils/qml_user_list.h"

#include <QJSEngine>
#include <QJSValue>
#include <QQmlEngine>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// Keeps the input field's text and m_atMentions, the users it names, in step. A text change first
// drops mentions whose text is gone, then looks for a freshly typed "@", which opens the picker
// through enterAtUserMode. The picker calls back selectPickedUsers, and selectAtUsers writes the
// names into both field and list; atUser joins that path with one user and removeAtUser undoes it.
// m_isSelectingAtUsers blocks a second picker, and m_pendingReplaceIndex holds the place of the
// "@" to be replaced.
const auto kMentionsTag = u"ChatPage"_s;

bool isGroup(const std::optional<ConversationModel> &conversation)
{
    return conversation && conversation->info.type == "group"_L1;
}
} // namespace

QVariantList ChatPageController::qmlAtMentions() const
{
    QVariantList mentions;
    mentions.reserve(m_atMentions.size());
    for (const AtMention &mention : m_atMentions)
        mentions.append(QVariantMap{
            {u"user"_s, QVariant::fromValue(mention.user)}, {u"text"_s, mention.text}, {u"start"_s, mention.start}});
    return mentions;
}

// The text is set first because the cursor position refers to the new text and may lie beyond the
// end of the old one.
void ChatPageController::setInput(const QString &text, int cursor)
{
    if (!m_textField) return;
    m_textField->setProperty("text", text);
    m_textField->setProperty("cursorPosition", cursor);
}

// Returns {-1, -1} when there is no field or its properties do not read as numbers. selectAtUsers
// takes a negative position as a sign to append at the end.
std::pair<int, int> ChatPageController::inputSelection() const
{
    if (!m_textField) return {-1, -1};
    bool startRead = false;
    bool endRead = false;
    const int start = m_textField->property("selectionStart").toInt(&startRead);
    const int end = m_textField->property("selectionEnd").toInt(&endRead);
    if (!startRead || !endRead) return {-1, -1};
    return {start, end};
}

void ChatPageController::handleInputTextChanged()
{
    const QString text = inputText();
    syncAtMentionsWithText(text);
    handleAtCharTyped(text);
}

void ChatPageController::syncAtMentionsWithText(const QString &text)
{
    const qsizetype removed =
        m_atMentions.removeIf([&text](const AtMention &mention) { return !text.contains(mention.text); });
    if (removed > 0) notifyListeners();
}

int ChatPageController::commonPrefixLength(const QString &a, const QString &b)
{
    const qsizetype shorter = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < shorter && a.at(i) == b.at(i))
        ++i;
    return int(i);
}

void ChatPageController::handleAtCharTyped(const QString &text)
{
    const QString old = m_lastInputText.value_or(QString());
    // Remembered before the checks below, so the next change is compared with the current text
    // even when this one is ignored, for instance while the picker is open.
    m_lastInputText = text;
    // Only one typed character counts: a paste, or "@" typed over a selection, opens nothing.
    if (m_isSelectingAtUsers || !isGroup(m_conversation) || text.size() != old.size() + 1) return;
    // The first difference is the typed character: "ab" to "a@b" shares a prefix of 1, and
    // position 1 holds "@". The index is always valid, since the new text is one longer than the
    // old.
    const int index = commonPrefixLength(old, text);
    if (text.at(index) == u'@') QCoro::connect(enterAtUserMode(index), this, [] {});
}

void ChatPageController::startAtUserMode()
{
    QCoro::connect(enterAtUserMode(), this, [] {});
}

// Without a replaceIndex, as from startAtUserMode, there is no typed "@" to replace and the
// mentions go in at the cursor or the end.
QCoro::Task<> ChatPageController::enterAtUserMode(std::optional<int> replaceIndex)
{
    if (m_isSelectingAtUsers) co_return;
    m_isSelectingAtUsers = true;
    m_pendingReplaceIndex = replaceIndex;
    emit changed();
    if (m_textField) m_textField->setFocus(false);

    const QPointer self(this);
    const quint64 generation = m_generation;
    bool loaded = true;
    try {
        auto load = loadGroupMembers();
        co_await load;
    } catch (const std::exception &error) {
        Logger::error(u"加载群成员失败: "_s + errorText(error), kMentionsTag);
        loaded = false;
    }
    if (!self) co_return;
    // The flag must be cleared on this way out too, or no picker could be opened again.
    if (!loaded || !isMounted() || !stillShows(generation)) {
        m_isSelectingAtUsers = false;
        m_pendingReplaceIndex.reset();
        emit changed();
        co_return;
    }

    QVariantMap arguments{{u"users"_s, QmlUserList::toQml(m_groupMembers)}};
    // The picker calls back into this controller through its script wrapper.
    if (QJSEngine *engine = qmlEngine(this))
        arguments.insert(u"onUsersSelected"_s, QVariant::fromValue(engine->newQObject(this).property(u"selectPickedUsers"_s)));
    auto picker = CustomNavigator::of().pushNamed(AppRoutes::userSelection(), arguments);
    co_await picker;
    if (!self) co_return;
    m_isSelectingAtUsers = false;
    m_pendingReplaceIndex.reset();
    emit changed();
    if (!m_disposed && m_onActivateKeyboard) m_onActivateKeyboard();
}

void ChatPageController::selectPickedUsers(const QVariant &users)
{
    if (m_disposed) return;
    selectAtUsers(QmlUserList::fromQml(users));
}

// Users already mentioned, or repeated within the list, are skipped by objectId. If none remain,
// the text is left alone, including a typed "@".
void ChatPageController::selectAtUsers(const QList<UserModel> &users, bool appendAtEnd)
{
    QList<UserModel> added;
    for (const UserModel &user : users) {
        const auto held = [&user](const AtMention &mention) { return mention.user.objectId == user.objectId; };
        const auto same = [&user](const UserModel &other) { return other.objectId == user.objectId; };
        if (std::any_of(m_atMentions.cbegin(), m_atMentions.cend(), held)) continue;
        if (std::any_of(added.cbegin(), added.cend(), same)) continue;
        added.append(user);
    }
    if (added.isEmpty()) return;

    QString text = inputText();
    const auto [selectionStart, selectionEnd] = inputSelection();
    // Taken and cleared in one step, so the position serves a single insertion. It is checked
    // against the text again below, because the "@" may have moved or gone since.
    const std::optional<int> pending = std::exchange(m_pendingReplaceIndex, std::nullopt);

    int index = 0;
    if (pending && *pending >= 0 && *pending < text.size() && text.at(*pending) == u'@') {
        // The typed "@" gives way to the mentions.
        text.remove(*pending, 1);
        setInput(text, *pending);
        index = *pending;
    } else if (appendAtEnd || selectionStart < 0 || selectionEnd < 0 || selectionStart != selectionEnd) {
        // A selected range stays as it is: the mentions go behind the text.
        index = int(text.size());
    } else {
        index = std::min(selectionStart, int(text.size()));
    }

    // With "hi @", a pending index of 3 and users Ann and Bo, the text is "hi " by now and "@Ann
    // @Bo " goes in at 3. The cursor lands at 12, and the mentions start at 3 and 8.
    QString inserted;
    for (const UserModel &user : std::as_const(added))
        inserted += u'@' + user.nickname + u' ';
    text.insert(index, inserted);
    setInput(text, index + int(inserted.size()));

    int start = index;
    for (const UserModel &user : std::as_const(added)) {
        const QString mentionText = u'@' + user.nickname;
        m_atMentions.append({user, mentionText, start});
        start += int(mentionText.size()) + 1;
    }
    notifyListeners();
    // From an avatar the keyboard comes back at once; the picker's closing does that otherwise.
    if (!m_isSelectingAtUsers && m_onActivateKeyboard) m_onActivateKeyboard();
}

// Returns true only if the mention was added. Outside a group, or for an empty id, the current
// user or someone already mentioned, nothing changes.
bool ChatPageController::atUser(const UserModel &user)
{
    if (!isGroup(m_conversation) || user.objectId.isEmpty()) return false;
    if (m_currentUser && user.objectId == m_currentUser->objectId) return false;
    const auto held = [&user](const AtMention &mention) { return mention.user.objectId == user.objectId; };
    if (std::any_of(m_atMentions.cbegin(), m_atMentions.cend(), held)) return false;
    selectAtUsers({user}, true);
    return true;
}

// The variant must hold exactly a UserModel; another type is refused, not converted.
bool ChatPageController::atUser(const QVariant &user)
{
    return user.metaType() == QMetaType::fromType<UserModel>() && atUser(user.value<UserModel>());
}

void ChatPageController::removeAtUser(const UserModel &user)
{
    const auto found = std::find_if(m_atMentions.cbegin(), m_atMentions.cend(), [&user](const AtMention &mention) {
        return mention.user.objectId == user.objectId;
    });
    if (found == m_atMentions.cend()) return;
    // Copied because erasing invalidates the iterator, while the text is still needed for the
    // search.
    const AtMention mention = *found;
    m_atMentions.erase(found);

    QString text = inputText();
    // The stored start dates from the insertion, so the search begins there and falls back to the
    // whole text if earlier edits moved the mention forward.
    qsizetype at = text.indexOf(mention.text, std::max(mention.start, 0));
    if (at < 0) at = text.indexOf(mention.text);
    if (at >= 0) {
        // One following space goes as well: in "hi @Ann ok" the match at 3 ends at 7, the space
        // extends it to 8, and "hi ok" remains with the cursor at 3.
        qsizetype end = at + mention.text.size();
        if (end < text.size() && text.at(end) == u' ') ++end;
        text.remove(at, end - at);
        setInput(text, int(at));
    }
    notifyListeners();
}

void ChatPageController::removeAtUser(const QVariant &user)
{
    if (user.metaType() == QMetaType::fromType<UserModel>()) removeAtUser(user.value<UserModel>());
}
