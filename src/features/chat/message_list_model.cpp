/*
 * Turns a chat's messages, newest first, into list rows and works out from neighbouring messages
 * where time separators and avatars go and where a sender's run begins and ends. A new list goes
 * to KeyedRows, which matches rows by message id and asks changedRoles what to announce for a row.
 * Transfer percentages, read counts and the current user's id are held beside the messages and can
 * change without a new list. While an update runs, m_incoming points to the list being taken over,
 * so that neighbours can be looked up in either list.
 */
#include "features/chat/message_list_model.h"

#include "core/models/message_content.h"
#include "core/utils/clock.h"
#include "core/utils/date_time_formatting.h"
#include "core/utils/message_preview.h"

#include <QSet>

#include <functional>

using namespace Qt::StringLiterals;

namespace {
constexpr qint64 kMicrosecondsPerMinute = 60'000'000;
// Shown while no transfer of that direction runs.
constexpr int kNoTransferPercent = -1;

// Whether two copies of a message hold one value handed on: its texts and
// content share their data, as the rows of a list do that only grew by a
// page. Cheaper than comparing the texts; never true for different values.
bool isSameCopy(const MessageModel &a, const MessageModel &b)
{
    // Two absent texts agree, and one absent text differs from any present one. Equal texts in
    // separate buffers count as different here, which only costs the caller a full comparison.
    const auto same = [](const std::optional<QString> &x, const std::optional<QString> &y) {
        return x.has_value() == y.has_value() && (!x || x->isSharedWith(*y));
    };
    // QJsonObject compares its data pointers first.
    return a.objectId.isSharedWith(b.objectId) && a.userId.isSharedWith(b.userId) && a.createdAt == b.createdAt &&
           same(a.nickname, b.nickname) && same(a.conversationId, b.conversationId) && same(a.status, b.status) &&
           same(a.replyToMessageId, b.replyToMessageId) && same(a.originalContent, b.originalContent) &&
           a.isRevoked == b.isRevoked && a.readCount == b.readCount && a.atUserIds == b.atUserIds &&
           a.content == b.content;
}

// The index of `item` in `list`, or -1 when it lies elsewhere.
qsizetype indexIn(const QList<MessageModel> &list, const MessageModel *item)
{
    // The message may belong to another list, and comparing pointers into different arrays with
    // the plain operator gives no dependable order; std::less does.
    const MessageModel *first = list.constData();
    if (std::less<>()(item, first) || !std::less<>()(item, first + list.size())) return -1;
    return item - first;
}
} // namespace

MessageListModel::MessageListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_rows([](const MessageModel &message) -> const QString & { return message.objectId; })
{
}

MessageListModel::~MessageListModel() = default;

// Matches the whole new list against the rows. The caller's list must stay unchanged until this
// returns, because m_incoming points straight at it; the pointer is cleared afterwards so that it
// cannot dangle.
void MessageListModel::setMessages(const QList<MessageModel> &newestFirst)
{
    // Takes the noted renames and empties the store, so each serves one update only. With "t1"
    // renamed to "s9", the row of t1 carries on as s9 instead of being removed and inserted anew.
    const QHash<QString, QString> renamed = std::exchange(m_renamed, {});
    m_incoming = &newestFirst;
    m_rows.update(
        *this, newestFirst,
        [&](const MessageModel &before, const MessageModel &after, qsizetype oldRow, qsizetype row) {
            return changedRoles(before, after, oldRow, newestFirst, row);
        },
        renamed);
    m_incoming = nullptr;
}

// Tries the cheaper append first and falls back to matching the whole list when appendAfterKept
// declines or a rename is waiting. m_incoming is set only around the attempt, as setMessages sets
// its own.
void MessageListModel::appendMessages(const QList<MessageModel> &newestFirst, qsizetype kept)
{
    // A renamed row is matched by setMessages.
    if (m_renamed.isEmpty()) {
        m_incoming = &newestFirst;
        const bool appended = m_rows.appendAfterKept(
            *this, newestFirst, kept,
            [&](const MessageModel &before, const MessageModel &after, qsizetype oldRow, qsizetype row) {
                return changedRoles(before, after, oldRow, newestFirst, row);
            });
        m_incoming = nullptr;
        if (appended) return;
    }
    setMessages(newestFirst);
}

// Only notes the change; the row keeps its old id until the next list arrives. Equal ids are
// ignored, since a noted rename makes appendMessages give up its short road.
void MessageListModel::replaceMessageId(const QString &oldId, const QString &newId)
{
    if (oldId != newId) m_renamed.insert(oldId, newId);
}

// Waiting renames speak of rows that are about to go, so they are dropped. The read counts are
// stored before the reset, because views read the new rows as soon as it is announced. Transfer
// percentages stay.
void MessageListModel::resetMessages(const QList<MessageModel> &newestFirst, const QHash<QString, int> &readCounts)
{
    m_renamed.clear();
    m_readCounts = readCounts;
    m_separatorTexts.clear();
    m_rows.reset(*this, newestFirst);
}

// Both directions are replaced together: leaving out the upload clears it even while a download
// goes on, so a caller passes every percentage still running. After 40 for the upload, a call with
// neither removes the entry, and the role reads -1 again.
void MessageListModel::setTransferProgress(const QString &messageId, std::optional<int> uploadPercent,
                                           std::optional<int> downloadPercent)
{
    const MessageTransferProgress progress{uploadPercent, downloadPercent};
    const MessageTransferProgress before = m_progress.value(messageId);
    if (progress == before) return;
    if (uploadPercent || downloadPercent)
        m_progress.insert(messageId, progress);
    else
        m_progress.remove(messageId);

    const int row = rowOf(messageId);
    // The percentage is stored even without a row, so a message that arrives later shows it from
    // the start.
    if (row < 0) return;
    QList<int> roles;
    if (progress.uploadPercent != before.uploadPercent) roles.append(UploadPercentRole);
    if (progress.downloadPercent != before.downloadPercent) roles.append(DownloadPercentRole);
    emit dataChanged(index(row), index(row), roles);
}

void MessageListModel::setReadCounts(const QHash<QString, int> &readCounts)
{
    if (m_readCounts == readCounts) return;
    // The assignment is handed over instead of done here, so that changeRole can read the role
    // before and after it; storing the counts first would make both readings equal. A message with
    // its own count of 3 stays at 3 when its entry goes from 1 to 2.
    m_rows.changeRole(
        *this, ReadCountRole, [this](const MessageModel &message) { return roleValue(message, ReadCountRole); },
        [&] { m_readCounts = readCounts; });
}

void MessageListModel::setCurrentUserId(const QString &userId)
{
    if (m_currentUserId == userId) return;
    m_rows.changeRole(
        *this, IsOwnRole, [this](const MessageModel &message) { return roleValue(message, IsOwnRole); },
        [&] { m_currentUserId = userId; });
}

// 5 minutes 59 seconds count as 5. A newer message dated 90 seconds before the older one gives -1,
// which exceeds no positive limit, so slightly disordered times break no run.
qint64 MessageListModel::wholeMinutesBetween(const IsoDateTime &older, const IsoDateTime &newer)
{
    // Integer division truncates towards zero, for negative gaps too.
    return (newer.toMicrosecondsSinceEpoch() - older.toMicrosecondsSinceEpoch()) / kMicrosecondsPerMinute;
}

// The list runs from newest to oldest, so index + 1 is the message before this one in time. The
// gap must exceed the limit in whole minutes: with a limit of 5, a gap of 5:59 shows nothing and
// 6:00 does. Loading older messages can therefore take the separator away from the row that was
// oldest.
bool MessageListModel::shouldShowMessageTimestamp(const QList<MessageModel> &messages, qsizetype index)
{
    if (index + 1 >= messages.size()) return true; // the oldest loaded message
    return wholeMinutesBetween(messages.at(index + 1).createdAt, messages.at(index).createdAt) > kMessageGapMinutes;
}

// A missing type, or one that is not a string, counts as an ordinary message. The set is built
// once, as this runs several times per row.
bool MessageListModel::isNoAvatarMessage(const MessageModel &message)
{
    static const QSet<QString> noAvatarTypes{u"system"_s,      u"call"_s,         u"callInvite"_s,   u"callAccept"_s,
                                             u"callReject"_s,  u"callCancel"_s,   u"callHangup"_s,   u"callBusy"_s,
                                             u"callRinging"_s, u"callNoAnswer"_s, u"callHeartbeat"_s};
    const QJsonValue type = message.content.value(u"type"_s);
    return type.isString() && noAvatarTypes.contains(type.toString());
}

// Expects an index inside the list. Take A at 10:02, A at 10:01 and B at 10:00, gaps within the
// limit: row 0 ends A's run, row 1 begins it and carries the avatar, and row 2 is a run of its
// own. A message without avatar breaks the run on both sides, so it is first and last at once.
MessageGroupInfo MessageListModel::calculateMessageGroupInfo(const QList<MessageModel> &messages, qsizetype index)
{
    // Whether a run breaks between `newer` and its older neighbour `older`.
    const auto breaksRun = [](const MessageModel &newer, const MessageModel &older) {
        return newer.userId != older.userId || isNoAvatarMessage(newer) || isNoAvatarMessage(older) ||
               wholeMinutesBetween(older.createdAt, newer.createdAt) > kMessageGapMinutes;
    };
    const MessageModel &message = messages.at(index);
    const bool first = index >= messages.size() - 1 || breaksRun(message, messages.at(index + 1));
    const bool last = index <= 0 || breaksRun(messages.at(index - 1), message);
    return {.showAvatar = first, .isFirstInGroup = first, .isLastInGroup = last};
}

// Finds the message by its address, not its id: during an update both lists may hold the same id
// among different neighbours. The reference must therefore point into one of the two lists; a copy
// has no place. Outside an update only the rows' own list will do.
std::pair<const QList<MessageModel> *, qsizetype> MessageListModel::placeOf(const MessageModel &message) const
{
    const QList<MessageModel> &values = m_rows.values();
    if (const qsizetype index = indexIn(values, &message); index >= 0) return {&values, index};
    Q_ASSERT(m_incoming);
    return {m_incoming, indexIn(*m_incoming, &message)};
}

bool MessageListModel::showsTimeSeparator(const MessageModel &message) const
{
    const auto [list, index] = placeOf(message);
    return shouldShowMessageTimestamp(*list, index);
}

MessageGroupInfo MessageListModel::groupInfoOf(const MessageModel &message) const
{
    const auto [list, index] = placeOf(message);
    return calculateMessageGroupInfo(*list, index);
}

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const MessageModel &message = m_rows.at(index.row());
    // These roles depend on neighbours and are settled here, since roleValue sees a single message
    // and answers them with an empty value.
    switch (role) {
    case ShowTimeSeparatorRole:
        return showsTimeSeparator(message);
    case ShowAvatarRole:
        return groupInfoOf(message).showAvatar;
    case IsFirstInGroupRole:
        return groupInfoOf(message).isFirstInGroup;
    case IsLastInGroupRole:
        return groupInfoOf(message).isLastInGroup;
    default:
        break;
    }
    return roleValue(message, role == Qt::DisplayRole ? int(TextRole) : role);
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    return {{MessageRole, "message"},
            {ObjectIdRole, "objectId"},
            {SenderIdRole, "senderId"},
            {ContentTypeRole, "contentType"},
            {TextRole, "text"},
            {CreatedAtRole, "createdAt"},
            {StatusRole, "status"},
            {IsRevokedRole, "isRevoked"},
            {ShowTimeSeparatorRole, "showTimeSeparator"},
            {UploadPercentRole, "uploadPercent"},
            {DownloadPercentRole, "downloadPercent"},
            {ReadCountRole, "readCount"},
            {IsOwnRole, "isOwn"},
            {KindRole, "kind"},
            {PreviewRole, "preview"},
            {TimeSeparatorTextRole, "timeSeparatorText"},
            {ShowAvatarRole, "showAvatar"},
            {IsFirstInGroupRole, "isFirstInGroup"},
            {IsLastInGroupRole, "isLastInGroup"}};
}

// Needs no position in a list, which lets changedRoles ask it about the old and the new copy of a
// message alike. Content fields that are missing read as empty text.
QVariant MessageListModel::roleValue(const MessageModel &message, int role) const
{
    switch (role) {
    case MessageRole:
        return QVariant::fromValue(message);
    case ObjectIdRole:
        return message.objectId;
    case SenderIdRole:
        return message.userId;
    case ContentTypeRole:
        return message.content.value(u"type"_s).toString();
    case TextRole:
        return message.content.value(u"text"_s).toString();
    case CreatedAtRole:
        return message.createdAt.toDateTime();
    case StatusRole:
        return message.status.value_or(QString());
    case IsRevokedRole:
        return message.isRevoked;
    case UploadPercentRole:
        // The -1 for no transfer stays distinct from 0, a transfer that has sent nothing yet.
        return m_progress.value(message.objectId).uploadPercent.value_or(kNoTransferPercent);
    case DownloadPercentRole:
        return m_progress.value(message.objectId).downloadPercent.value_or(kNoTransferPercent);
    case ReadCountRole:
        // The higher count wins, so an entry that lags behind cannot lower what the message itself
        // says: 2 in the message and 5 in the map give 5, and no entry counts as 0.
        return std::max(message.readCount, m_readCounts.value(message.objectId, 0));
    case IsOwnRole:
        // Until the current user is known no message is own, not even one with an empty sender id.
        return !m_currentUserId.isEmpty() && message.userId == m_currentUserId;
    case KindRole:
        return MessageContent::kindOf(message.content);
    case PreviewRole:
        return conversationMessagePreview(message, m_currentUserId, false);
    case TimeSeparatorTextRole:
        return separatorText(message.createdAt);
    default:
        return {};
    }
}

QString MessageListModel::separatorText(const IsoDateTime &createdAt) const
{
    // A label names the day relative to today ("昨天 09:05"): the texts made
    // hold until the local day or zone changes. Rows read them afresh when
    // they are made or reused, as they read every role.
    const QDate today = Clock::localToday();
    const quint64 zone = Clock::localZoneStamp();
    // The zone is checked as well as the day, since the same instant reads differently after a
    // zone change even on the same date.
    if (today != m_separatorTextsDay || zone != m_separatorTextsZone) {
        m_separatorTexts.clear();
        m_separatorTextsDay = today;
        m_separatorTextsZone = zone;
    }
    // Keyed by the instant, so messages of the same time share a text and a renamed message keeps
    // its own. The limit below grows with the list: 1000 rows allow at least 2000 texts, so one
    // pass over them cannot fill an empty store.
    const qint64 key = createdAt.toMicrosecondsSinceEpoch();
    if (const auto found = m_separatorTexts.constFind(key); found != m_separatorTexts.cend()) return *found;
    // Times of messages long gone from the rows are not kept forever.
    if (m_separatorTexts.size() >= std::max<qsizetype>(kSeparatorTextsKept, 2 * m_rows.size()))
        m_separatorTexts.clear();
    const QString text = formatMessageTime(createdAt.toDateTime());
    m_separatorTexts.insert(key, text);
    return text;
}

// Goes from cheap to costly: shared copies first, then the roles neighbours decide, and a
// comparison of the message's own roles only when its content differs. An empty result means the
// row looks as it did.
QList<int> MessageListModel::changedRoles(const MessageModel &before, const MessageModel &after, qsizetype oldRow,
                                          const QList<MessageModel> &next, qsizetype row) const
{
    // `values()` still holds the list the rows showed before. The roles that
    // neighbours decide change alone when only a neighbour came or went: a
    // message arriving on top of its sender's run takes the end of the run
    // from the row below it, and nothing else of that row changes.
    const QList<MessageModel> &previous = m_rows.values();
    // A row that is the same copy as before, between neighbours that are
    // too (or absent on both sides), changed nothing: the usual case of a
    // long list that grew by a page, checked without reading the contents.
    const bool sameCopy = isSameCopy(before, after);
    // Step 1 is the older neighbour, -1 the newer. A neighbour present on one side only counts as
    // a change: when 50 messages grow to 100, row 49 had nothing after it and now has row 50, so
    // its separator and group are worked out again.
    const auto sameNeighbour = [&](qsizetype step) {
        const qsizetype oldAt = oldRow + step;
        const qsizetype at = row + step;
        const bool oldHeld = oldAt >= 0 && oldAt < previous.size();
        const bool held = at >= 0 && at < next.size();
        if (oldHeld != held) return false;
        return !held || isSameCopy(previous.at(oldAt), next.at(at));
    };
    if (sameCopy && sameNeighbour(1) && sameNeighbour(-1)) return {};
    // Each side is judged in its own list at its own row, because positions shift: a message
    // arriving on top moves old row 3 to row 4.
    const bool separatorChanged = shouldShowMessageTimestamp(previous, oldRow) != shouldShowMessageTimestamp(next, row);
    const MessageGroupInfo groupBefore = calculateMessageGroupInfo(previous, oldRow);
    const MessageGroupInfo groupAfter = calculateMessageGroupInfo(next, row);
    const auto neighbourRoleChanged = [&](int role) {
        switch (role) {
        case ShowTimeSeparatorRole:
            return separatorChanged;
        case ShowAvatarRole:
            return groupBefore.showAvatar != groupAfter.showAvatar;
        case IsFirstInGroupRole:
            return groupBefore.isFirstInGroup != groupAfter.isFirstInGroup;
        case IsLastInGroupRole:
            return groupBefore.isLastInGroup != groupAfter.isLastInGroup;
        default:
            return false;
        }
    };
    // Equal messages in separate buffers end up here too; only their neighbours can have changed
    // what they show.
    if (sameCopy || before == after) {
        QList<int> roles;
        for (const int role : {ShowTimeSeparatorRole, ShowAvatarRole, IsFirstInGroupRole, IsLastInGroupRole})
            if (neighbourRoleChanged(role)) roles.append(role);
        return roles;
    }
    return changedRowRoles(MessageRole, ObjectIdRole, IsLastInGroupRole, [&](int role) {
        // Relies on the order of the roles: from ShowAvatarRole on, each is taken as decided by
        // neighbours. An ordinary role added behind it would land in the default branch above and
        // never be reported as changed.
        if (role == ShowTimeSeparatorRole || role >= ShowAvatarRole) return neighbourRoleChanged(role);
        // Percentages and read counts are looked up under each copy's own id, so a renamed row
        // reports them when the entries of the old and the new id differ.
        return roleValue(before, role) != roleValue(after, role);
    });
}
