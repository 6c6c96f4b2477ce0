#pragma once

#include "core/models/conversation_model.h"

#include <QCoroTask>
#include <QJSValue>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <optional>

class AuthProvider;
class ChatProvider;
class ContactProvider;
class GroupMemberGridModel;

Q_MOC_INCLUDE("features/chat/group_member_grid_model.h")

// The state of a group's detail page ("/chat-group-detail"): it takes the
// user's record id and the conversation's info id from its route once, and
// from then on reads the conversation and its members from the chat store on
// every change (it keeps no copy). It fills the member grid, works out the
// user's role, and runs the page's actions: adding and removing members
// through the pickers, the text editors, the QR code, management and report
// pages, the user's own switches, clearing the history and leaving.
//
// Work that waits checks afterwards that the page still stands; results that
// arrive after it closed change nothing and show nothing.
class ChatGroupDetailState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The route's ConversationModel.
    Q_PROPERTY(QVariant model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(GroupMemberGridModel *memberGrid READ memberGrid CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool hasConversation READ hasConversation NOTIFY changed)
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool isLeader READ isLeader NOTIFY changed)
    Q_PROPERTY(bool isAdminOrLeader READ isAdminOrLeader NOTIFY changed)
    Q_PROPERTY(bool expanded READ isExpanded NOTIFY changed)
    Q_PROPERTY(bool showsMoreButton READ showsMoreButton NOTIFY changed)
    Q_PROPERTY(QString moreButtonText READ moreButtonText NOTIFY changed)
    Q_PROPERTY(QString groupName READ groupName NOTIFY changed)
    Q_PROPERTY(QString remarkName READ remarkName NOTIFY changed)
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY changed)
    Q_PROPERTY(QString memo READ memo NOTIFY changed)
    Q_PROPERTY(QString nickname READ nickname NOTIFY changed)
    Q_PROPERTY(bool isMute READ isMute NOTIFY changed)
    Q_PROPERTY(bool isTop READ isTop NOTIFY changed)
    Q_PROPERTY(bool isShowNickname READ isShowNickname NOTIFY changed)

public:
    // Members shown while the grid is folded.
    static constexpr int kFoldedMemberCount = 16;
    static constexpr auto kLogTag = "ChatGroupDetail";

    explicit ChatGroupDetailState(QQuickItem *parent = nullptr);
    ~ChatGroupDetailState() override;

    QVariant model() const { return m_model; }
    // The first argument sets the ids and starts the load; later ones change nothing.
    void setModel(const QVariant &model);
    GroupMemberGridModel *memberGrid() const { return m_memberGrid; }

    // The store's conversation of the info id; none when it holds none.
    std::optional<ConversationModel> conversation() const;
    QList<UserModel> members() const;
    QString recordId() const { return m_recordId; }
    QString infoId() const { return m_infoId; }

    QString title() const;
    bool hasConversation() const { return conversation().has_value(); }
    bool isLoading() const { return m_loading; }
    bool isLeader() const;
    bool isAdminOrLeader() const;
    bool isExpanded() const { return m_expanded; }
    bool showsMoreButton() const { return members().size() > kFoldedMemberCount; }
    QString moreButtonText() const;
    QString groupName() const;
    QString remarkName() const;
    QString noticeText() const;
    QString memo() const;
    QString nickname() const;
    bool isMute() const;
    bool isTop() const;
    bool isShowNickname() const;
    // The record's name, else the group's, else "群聊".
    QString getName() const;
    // What the group's QR code holds: the info id and the user who shares it.
    QString qrData() const;

    Q_INVOKABLE void toggleExpanded();
    // A tap on a member's avatar: the contact page of anybody but the user.
    Q_INVOKABLE void openMember(const QString &userId);
    Q_INVOKABLE void addMembers();
    Q_INVOKABLE void removeMembers();
    // `field`: "name", "remarkName", "notice", "memo" or "nickname".
    Q_INVOKABLE void editField(const QString &field);
    // The editor's save: `resolve` gets whether the store took the trimmed text.
    Q_INVOKABLE void saveEditedField(const QString &field, const QString &text, const QJSValue &resolve);
    Q_INVOKABLE void openQrCode();
    Q_INVOKABLE void openGroupManage();
    Q_INVOKABLE void openReport();
    Q_INVOKABLE void setMute(bool value);
    Q_INVOKABLE void setTop(bool value);
    Q_INVOKABLE void setShowNickname(bool value);
    Q_INVOKABLE void clearHistory();
    Q_INVOKABLE void leaveGroup();

    // The awaited forms of the operations above.
    QCoro::Task<> loadConversationDetail();
    QCoro::Task<> handleAddMembers();
    QCoro::Task<> handleRemoveMember();
    QCoro::Task<> handleEditField(QString field);
    QCoro::Task<bool> saveField(QString field, QString text);
    QCoro::Task<> showClearHistoryDialog();
    QCoro::Task<> showExitGroupDialog();

signals:
    void modelChanged();
    void changed();

protected:
    void componentComplete() override;

private:
    bool isShown() const { return window() != nullptr; }
    QString currentUserId() const;
    QString displayNameOf(const UserModel &user) const;
    // The store changed: the grid follows and the page redraws.
    void refresh();
    void showError(const QString &text);
    void showSuccess(const QString &text);

    QPointer<ChatProvider> m_chat;
    QPointer<ContactProvider> m_contacts;
    QPointer<AuthProvider> m_auth;
    QVariant m_model;
    QString m_recordId;
    QString m_infoId;
    bool m_loading = true;
    bool m_expanded = false;
    GroupMemberGridModel *m_memberGrid;
};
