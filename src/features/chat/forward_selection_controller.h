#pragma once

#include "core/models/cloud_file_model.h"
#include "core/models/conversation_model.h"
#include "core/models/message_model.h"
#include "core/models/user_model.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

class ChatProvider;
class ContactProvider;
class ForwardSelectionModel;

Q_MOC_INCLUDE("features/chat/forward_selection_model.h")

// The forward picker ("/forward-selection"). Placed inside the page, it
// takes what is to be forwarded from the page's arguments, offers the
// contacts (after the file-transfer conversation), the one-to-one and the
// group conversations that still take messages, in three sections the user
// can fold, filtered by the search text, and forwards to every ticked target
// on confirm.
//
// What is forwarded follows the first argument given, in this order:
// "message" (one message), "cloudFile" (a drive file, sent as a file
// message), "note" (a note card), "messages" (each message on its own),
// "mergeForwardMessages" (all of them as one chat record titled
// "mergeForwardTitle", "聊天记录" without one).
class ForwardSelectionController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant message READ message WRITE setMessage NOTIFY argumentsChanged)
    Q_PROPERTY(QVariant cloudFile READ cloudFile WRITE setCloudFile NOTIFY argumentsChanged)
    Q_PROPERTY(QVariant note READ note WRITE setNote NOTIFY argumentsChanged)
    Q_PROPERTY(QVariant messages READ messages WRITE setMessages NOTIFY argumentsChanged)
    Q_PROPERTY(QVariant mergeForwardMessages READ mergeForwardMessages WRITE setMergeForwardMessages NOTIFY
                   argumentsChanged)
    Q_PROPERTY(QString mergeForwardTitle READ mergeForwardTitle WRITE setMergeForwardTitle NOTIFY argumentsChanged)
    // "message", "messages", "mergeForward", "cloudFile" or "note".
    Q_PROPERTY(QString mode READ mode NOTIFY argumentsChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(ForwardSelectionModel *rows READ rows CONSTANT)
    // While the forward of a confirm runs.
    Q_PROPERTY(bool isSending READ isSending NOTIFY sendingChanged)

public:
    static constexpr auto kSectionContacts = "通讯录";
    static constexpr auto kSectionSingles = "私聊";
    static constexpr auto kSectionGroups = "群聊";

    explicit ForwardSelectionController(QQuickItem *parent = nullptr);
    ~ForwardSelectionController() override;

    QVariant message() const { return m_message; }
    void setMessage(const QVariant &message);
    QVariant cloudFile() const { return m_cloudFile; }
    void setCloudFile(const QVariant &file);
    QVariant note() const { return m_note; }
    void setNote(const QVariant &note);
    QVariant messages() const { return m_messages; }
    void setMessages(const QVariant &messages);
    QVariant mergeForwardMessages() const { return m_mergeForwardMessages; }
    void setMergeForwardMessages(const QVariant &messages);
    QString mergeForwardTitle() const { return m_mergeForwardTitle; }
    void setMergeForwardTitle(const QString &title);
    QString mode() const;

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    int selectedCount() const { return int(m_selectedUsers.size() + m_selectedConversations.size()); }
    ForwardSelectionModel *rows() const { return m_rows; }
    bool isSending() const { return m_isSending; }

    // A tap on the row of `key`: a header folds or unfolds its section, a
    // target is ticked or unticked.
    Q_INVOKABLE void toggle(const QString &key);
    // Forwards to every ticked target (all started at once: contacts first,
    // then conversations, each in the order ticked) and waits for them:
    // all sent → "转发成功" and the page closes with true; some refused →
    // "部分转发失败: <their names>" and the page closes with true; none sent →
    // "转发失败: <names>" and the page stays. Nothing with nothing ticked or
    // while a forward runs; "没有可转发的内容" without anything to forward.
    Q_INVOKABLE void confirm();

    // The conversation the contact section's first row stands for: the
    // store's file-transfer conversation, or one made for the user.
    static ConversationModel fileTransferConversation(const QList<ConversationModel> &conversations,
                                                      const QString &userId);

signals:
    void argumentsChanged();
    void searchTextChanged();
    void selectionChanged();
    void sendingChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    struct Target
    {
        std::optional<ConversationModel> conversation;
        QString conversationId;
        QString toUserId;
    };

    void attach();
    void rebuild();
    QString currentUserId() const;
    bool matches(const QString &name) const;
    bool hasPayload() const;
    QCoro::Task<> forwardToSelection();
    // The sends to one target, started.
    std::vector<QCoro::Task<bool>> forwardTo(ChatProvider &store, const QString &userId, const Target &target);
    // A conversation's name as its row shows it.
    QString targetName(const ConversationModel &conversation) const;

    QVariant m_message;
    QVariant m_cloudFile;
    QVariant m_note;
    QVariant m_messages;
    QVariant m_mergeForwardMessages;
    QString m_mergeForwardTitle = QStringLiteral("聊天记录");
    QString m_searchText;

    QList<UserModel> m_selectedUsers;
    QList<ConversationModel> m_selectedConversations;
    QStringList m_collapsedSections;

    // The candidates of the last rebuild, which taps look up.
    QList<UserModel> m_users;
    QList<ConversationModel> m_conversations;
    std::optional<ConversationModel> m_fileTransfer;

    QPointer<ChatProvider> m_chat;
    QPointer<ContactProvider> m_contacts;
    ForwardSelectionModel *m_rows;
    bool m_complete = false;
    bool m_isSending = false;
};
