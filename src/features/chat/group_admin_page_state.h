#pragma once

#include "core/models/conversation_model.h"
#include "core/models/user_model.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <functional>
#include <optional>

class ChatProvider;
struct ConfirmDialogOptions;

// What the group management and administrator pages share. Placed inside
// the page, it holds the page's conversation (the route's ConversationModel,
// fixed for the life of the page), the busy flag of a server action under
// way, the chat store it works on, and the user list it pushes to choose a
// member. Its subclasses hold each page's own steps.
class GroupAdminPageState : public QQuickItem
{
    Q_OBJECT
    QML_ANONYMOUS
    // The page's conversation: a ConversationModel, set once by the route.
    Q_PROPERTY(QVariant conversation READ conversation WRITE setConversation NOTIFY conversationChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)

public:
    // Groups have at most this many administrators besides their owner.
    static constexpr int kAdminLimit = 3;

    explicit GroupAdminPageState(QQuickItem *parent = nullptr);
    ~GroupAdminPageState() override;

    QVariant conversation() const { return QVariant::fromValue(m_conversation); }
    void setConversation(const QVariant &conversation);
    bool isBusy() const { return m_busy; }

    // The record id (the user's own record) and the info id (the group itself).
    QString recordId() const { return m_conversation.objectId; }
    QString infoId() const { return m_conversation.info.objectId; }

signals:
    void conversationChanged();
    void busyChanged();
    // The chat store changed, or the page found it: what the page derives
    // from it (settings, roles) may read differently now.
    void storeChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    // Once, when the page stands in a window with its store.
    virtual void started() {}

    const ConversationModel &pageConversation() const { return m_conversation; }
    ChatProvider *store() const;
    QString currentUserId() const;
    // Still in the view: a step that waited goes on only then.
    bool isShown() const { return window() != nullptr; }
    void setBusy(bool busy);

    // Pushes the plain user list titled `title` offering `users`; a tap on
    // one calls this object's invokable `tapMethod` with the UserModel.
    // `listName` names the list page, which closeUserList looks for.
    void pushUserList(const QString &listName, const QString &title, const QList<UserModel> &users,
                      const char *tapMethod);
    // Closes the user list named `listName` when it is the top page: a user
    // who left it meanwhile keeps the page under it.
    void closeUserList(const QString &listName) const;
    // Closes the page holding this state when it is the top page.
    void closeOwnPage() const;

    // Asks with "确定" in red, as for any action that cannot be undone: true
    // only when confirmed while the page is still shown and idle.
    QCoro::Task<bool> confirmWeighty(QString title, QString content);

    struct ActionOutcome
    {
        // The page is still shown: it may report the outcome.
        bool shown = false;
        // The error's text when the server refused.
        std::optional<QString> failure;
    };
    // Runs the server action `start` makes under the busy flag.
    QCoro::Task<ActionOutcome> runBusy(std::function<QCoro::Task<>()> start);
    static std::optional<UserModel> userOf(const QVariant &value);

private:
    void attach();

    ConversationModel m_conversation;
    QPointer<ChatProvider> m_chat;
    bool m_busy = false;
    bool m_complete = false;
    bool m_started = false;
};
