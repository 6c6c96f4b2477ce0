#pragma once

#include "core/models/message_model.h"
#include "features/chat/keyed_rows.h"
#include "features/chat/message_transfer_progress.h"

#include <QAbstractListModel>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>

// The rows of the open conversation's message list: the chat store's list of
// it, newest first (row 0 the newest message), one row per message id. The
// store hands over every new list; the model turns the difference into the
// fewest row signals: a new message is one insert (nearly always at row 0),
// an older page one insert block at the end, a removed message a removal, a
// changed one (status, recall, content...) one dataChanged naming only the
// roles that changed. The view keeps its scroll position and its delegates.
//
// Roles: message (the MessageModel), objectId, senderId, contentType (the
// content's "type"), text (the content's "text"), createdAt, status ("" when
// none), isRevoked, showTimeSeparator, uploadPercent and downloadPercent (0 to
// 100, -1 while no transfer of that direction runs), readCount (the larger of
// the message's own count and the conversation's read counts), isOwn, kind
// (the kind a row draws: a call signal is "call", no type "text"), preview
// (the one-line text of the content: "[图片]", "[文件] a.pdf", "[通话] 已接通"...),
// timeSeparatorText (the separator's text: "09:05", "昨天 09:05"...) and the
// row's place in its run of one sender's messages: showAvatar, isFirstInGroup
// and isLastInGroup (see calculateMessageGroupInfo).
// The grouping flags of one row: whether it starts a run of one sender's
// messages (and so draws the avatar and the name), and whether it ends one.
// showAvatar always equals isFirstInGroup.
struct MessageGroupInfo
{
    bool showAvatar = true;
    bool isFirstInGroup = true;
    bool isLastInGroup = true;

    friend bool operator==(const MessageGroupInfo &, const MessageGroupInfo &) = default;
};

class MessageListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The chat store owns the message list")
    // The rows send the model's row signals.
    template <typename>
    friend class KeyedRows;

public:
    enum Role {
        MessageRole = Qt::UserRole + 1,
        ObjectIdRole,
        SenderIdRole,
        ContentTypeRole,
        TextRole,
        CreatedAtRole,
        StatusRole,
        IsRevokedRole,
        ShowTimeSeparatorRole,
        UploadPercentRole,
        DownloadPercentRole,
        ReadCountRole,
        IsOwnRole,
        KindRole,
        PreviewRole,
        TimeSeparatorTextRole,
        // Decided by the row's neighbours, like ShowTimeSeparatorRole.
        ShowAvatarRole,
        IsFirstInGroupRole,
        IsLastInGroupRole,
    };
    Q_ENUM(Role)

    // Minutes between two messages beyond which a time separator and a new
    // run of one sender's messages begin.
    static constexpr qint64 kMessageGapMinutes = 5;

    explicit MessageListModel(QObject *parent = nullptr);
    ~MessageListModel() override;

    // The store's list of the open conversation after a change, newest first.
    // Rows are matched by message id: rows whose id left are removed (runs of
    // them in one signal), new ones inserted where they belong (runs of them,
    // such as an older page, in one signal), rows out of order moved, and a
    // row whose shown values changed gets one dataChanged naming only those
    // roles. A row whose time separator changes because its older neighbour
    // changed gets a dataChanged of that role. An identical list emits nothing.
    void setMessages(const QList<MessageModel> &newestFirst);
    // As setMessages, for a list whose first `kept` messages are the rows,
    // unchanged and in place, and that grew after them (an older page): the
    // held rows are not compared, only the one above the new rows.
    void appendMessages(const QList<MessageModel> &newestFirst, qsizetype kept);
    // The local echo `oldId` ("temp_...") comes back as `newId` in the next
    // list: setMessages then treats the row of `oldId` as that message's, a
    // dataChanged in place of a removal and an insertion. Hints the next
    // setMessages does not use are dropped by it.
    void replaceMessageId(const QString &oldId, const QString &newId);
    // Replaces every row with one model reset: another conversation opened,
    // whose read counts the rows show from the start.
    void resetMessages(const QList<MessageModel> &newestFirst, const QHash<QString, int> &readCounts = {});

    // A message's upload and download percentages, each absent while no
    // transfer of that direction runs. Its row gets a dataChanged of the
    // percentages that changed.
    void setTransferProgress(const QString &messageId, std::optional<int> uploadPercent,
                             std::optional<int> downloadPercent);
    // Forgets every percentage (sign-out); rows are reset separately.
    void clearTransferProgress() { m_progress.clear(); }
    // Message id → how many members have read it, for the open conversation.
    // Rows whose read count changes get a dataChanged.
    void setReadCounts(const QHash<QString, int> &readCounts);
    // The signed-in user's id; empty when nobody is signed in, and then no
    // message is own. Rows whose isOwn changes get a dataChanged.
    void setCurrentUserId(const QString &userId);

    // The message of `row`; none outside the rows.
    std::optional<MessageModel> messageAt(int row) const { return m_rows.valueAt(row); }
    // The row of the message with this id, or -1.
    int rowOf(const QString &messageId) const { return int(m_rows.rowOf(messageId)); }

    // The gap from `older` to `newer` in whole minutes, the remainder dropped
    // (towards zero): 5 min 59 s is 5, a newer message stamped before the
    // older one gives a negative gap.
    static qint64 wholeMinutesBetween(const IsoDateTime &older, const IsoDateTime &newer);
    // Whether the row of `messages[index]` (newest first) shows a time
    // separator above it: the oldest loaded message always does, every other
    // one when more than kMessageGapMinutes whole minutes passed since its
    // older neighbour. A negative gap (clock skew) shows none.
    static bool shouldShowMessageTimestamp(const QList<MessageModel> &messages, qsizetype index);
    // Whether a message stands apart from every run of one sender's messages
    // and draws no avatar: system notices, call records and every call signal
    // ("callHeartbeat" too). A content without a type is a text.
    static bool isNoAvatarMessage(const MessageModel &message);
    // The run position of `messages[index]` (newest first). A run breaks
    // between a message and its older neighbour when their senders differ,
    // either of them draws no avatar, or more than kMessageGapMinutes whole
    // minutes lie between them (a negative gap never breaks it). The oldest
    // loaded message starts a run, the newest ends one.
    static MessageGroupInfo calculateMessageGroupInfo(const QList<MessageModel> &messages, qsizetype index);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    // The value of a role that the message alone decides (all but the time separator).
    QVariant roleValue(const MessageModel &message, int role) const;
    // The separator's text for a message of this time, made once per time and local day.
    QString separatorText(const IsoDateTime &createdAt) const;
    // The time separator of `message`, which lies in the rows' list or the
    // one setMessages is applying: a row's value stays the one the view read
    // until its dataChanged, and a new row's is final from its insertion on.
    bool showsTimeSeparator(const MessageModel &message) const;
    MessageGroupInfo groupInfoOf(const MessageModel &message) const;
    // The list that holds `message` (the rows' or the incoming one) and its index there.
    std::pair<const QList<MessageModel> *, qsizetype> placeOf(const MessageModel &message) const;
    QList<int> changedRoles(const MessageModel &before, const MessageModel &after, qsizetype oldRow,
                            const QList<MessageModel> &next, qsizetype row) const;

    KeyedRows<MessageModel> m_rows;
    // The list setMessages is applying, while it does.
    const QList<MessageModel> *m_incoming = nullptr;
    // Old message id → new one, for the next setMessages.
    QHash<QString, QString> m_renamed;
    QHash<QString, MessageTransferProgress> m_progress;
    QHash<QString, int> m_readCounts;
    QString m_currentUserId;
    // Separator texts by the message's time in µs, for m_separatorTextsDay in
    // the zone of m_separatorTextsZone (see Clock::localZoneStamp).
    static constexpr qsizetype kSeparatorTextsKept = 1024;
    mutable QHash<qint64, QString> m_separatorTexts;
    mutable QDate m_separatorTextsDay;
    mutable quint64 m_separatorTextsZone = 0;
};
