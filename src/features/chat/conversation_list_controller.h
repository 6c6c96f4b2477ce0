#pragma once

#include "core/models/conversation_model.h"
#include "core/providers/websocket_provider.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

class AnnouncementProvider;
class AuthProvider;
class CallStateProvider;
class ChatProvider;
class ContactProvider;
class ConversationListModel;
class DeviceProvider;
class WebSocketService;

Q_MOC_INCLUDE("features/chat/conversation_list_model.h")

// The state of the messages tab: the connection status shown as its title
// (with a retry), the hints (other signed-in devices, unread announcements),
// the conversations as the chat store keeps them, which one is open, paging
// near the end, the per-conversation menu, the side pages the header opens
// and closes, and files dragged from the desktop onto a conversation.
//
// Everything opens through CustomNavigator: in the wide layout that is the
// detail panel, in the narrow one the main navigator. "Closing" is
// CustomNavigator::popAll().
class ConversationListController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(WebSocketProvider::WebSocketStatus connectionStatus READ connectionStatus NOTIFY connectionStatusChanged)
    Q_PROPERTY(bool showMultiDeviceHint READ showMultiDeviceHint NOTIFY devicesChanged)
    Q_PROPERTY(int deviceCount READ deviceCount NOTIFY devicesChanged)
    Q_PROPERTY(int announcementUnreadCount READ announcementUnreadCount NOTIFY announcementsChanged)
    Q_PROPERTY(ConversationListModel *model READ model NOTIFY storeChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY conversationsChanged)
    // The record id of the open conversation; empty when none is open.
    Q_PROPERTY(QString currentConversationId READ currentConversationId NOTIFY conversationsChanged)
    // The record id of the conversation a file drag rests on; empty otherwise.
    Q_PROPERTY(QString hoveredConversationId READ hoveredConversationId NOTIFY hoverChanged)
    Q_PROPERTY(QString openSidePage READ openSidePage NOTIFY openSidePageChanged)
    // The conversation of the call under way (connected or reconnecting); empty without one.
    Q_PROPERTY(QString callConversationId READ callConversationId NOTIFY callChanged)
    Q_PROPERTY(bool callIsVoice READ callIsVoice NOTIFY callChanged)
    // Moves every minute: time texts bound to it are worked out again.
    Q_PROPERTY(int minuteTick READ minuteTick NOTIFY minuteTickChanged)

public:
    // How long a file drag rests on a conversation before it opens.
    static constexpr int kDragHoverMs = 400;
    // Paging starts this close to the end of the list.
    static constexpr qreal kLoadMoreDistance = 200;
    static constexpr auto kGlobalSearch = "/global-search";
    static constexpr auto kAnnouncementList = "/announcement-list";
    static constexpr auto kDeviceManagement = "/device-management";
    static const QUrl kAnnouncementListPage;
    static const QUrl kMenuSheet;

    explicit ConversationListController(QQuickItem *parent = nullptr);
    ~ConversationListController() override;

    // What the transport is doing now: reconnecting while its reconnect
    // manager is at work, else connecting, connected or disconnected.
    static WebSocketProvider::WebSocketStatus connectionStatusOf(const WebSocketService &transport);
    // Whether a row as wide as `rowWidth` has room for its time text
    // (`timeWidth` laid out on one line) beside a name of at least five times
    // the large font size. An unbounded row always has.
    Q_INVOKABLE static bool showsTimeText(qreal rowWidth, qreal timeWidth, qreal largeFontSize);

    WebSocketProvider::WebSocketStatus connectionStatus() const;
    bool showMultiDeviceHint() const;
    int deviceCount() const;
    int announcementUnreadCount() const;
    ConversationListModel *model() const;
    bool isEmpty() const;
    QString currentConversationId() const;
    QString hoveredConversationId() const { return m_hovered ? m_hovered->objectId : QString(); }
    QString openSidePage() const { return m_openSidePage; }
    QString callConversationId() const;
    bool callIsVoice() const;
    int minuteTick() const;

    // The row's time: "刚刚", "N分钟前", HH:mm, "昨天 HH:mm", "M月d日 HH:mm" or the date.
    Q_INVOKABLE static QString timeText(const QDateTime &time);

    // The title was tapped while not connected: a fresh reconnect.
    Q_INVOKABLE void retryConnection();
    // A tap on a row: the open conversation closes, any other opens.
    Q_INVOKABLE void tapConversation(const QVariant &conversation);
    // Closes what is shown, opens "/chat" with the conversation (and the
    // dropped files, when there are any) and tells the store two frames
    // later, once a chat page that was closed has let go of its conversation.
    QCoro::Task<> openConversation(ConversationModel conversation, QStringList droppedFiles = {});
    // The list scrolled: `remaining` pixels are left below the viewport.
    Q_INVOKABLE void handleScroll(qreal remaining);
    // The next page of conversations, one load at a time; a failure clears
    // the flag and propagates.
    QCoro::Task<> loadMore();
    // The search bar, the device hint and the announcement hint each open
    // their page, or close it when it is the one open.
    Q_INVOKABLE void toggleSidePage(const QString &route);
    QCoro::Task<> runSidePage(QString route);
    // The row menu (long press, right click): pin, mute, delete.
    Q_INVOKABLE void showMenu(const QVariant &conversation);
    QCoro::Task<> runMenu(ConversationModel conversation);
    // The menu's steps, also used by tests.
    QCoro::Task<> applyMenuChoice(ConversationModel conversation, QString choice);

    // File drags from the desktop.
    Q_INVOKABLE void dragEnteredList();
    Q_INVOKABLE void dragHoverConversation(const QVariant &conversation);
    Q_INVOKABLE void dragLeaveList();
    Q_INVOKABLE void dropOnConversation(const QVariant &conversation, const QList<QUrl> &urls);
    void handleFileDropOnConversation(const ConversationModel &conversation, const QStringList &paths);

    // Devices and unread announcements, while the page stands and the user is signed in.
    Q_INVOKABLE void refreshDevices();
    Q_INVOKABLE void refreshAnnouncementUnread();

signals:
    void connectionStatusChanged();
    void devicesChanged();
    void announcementsChanged();
    void storeChanged();
    void conversationsChanged();
    void hoverChanged();
    void openSidePageChanged();
    void callChanged();
    void minuteTickChanged();

protected:
    void componentComplete() override;

private:
    static std::optional<ConversationModel> conversationFrom(const QVariant &value);
    bool isSignedIn() const;
    void raiseWindow() const;
    void updateRemarkNames();
    // Group previews call the signed-in user's own messages "我".
    void updateCurrentUser();
    void hoverTimedOut();
    void setHovered(std::optional<ConversationModel> conversation);
    // The devices and the unread announcements, once the page has been drawn.
    void refreshAfterFirstFrame();

    QPointer<WebSocketService> m_transport;
    QPointer<DeviceProvider> m_devices;
    QPointer<AnnouncementProvider> m_announcements;
    QPointer<ChatProvider> m_chat;
    QPointer<ContactProvider> m_contacts;
    QPointer<AuthProvider> m_auth;
    QPointer<CallStateProvider> m_calls;
    QString m_currentConversationId;
    bool m_loadingMore = false;
    QString m_openSidePage;
    std::optional<ConversationModel> m_hovered;
    QTimer m_hoverTimer;
    QMetaObject::Connection m_waitForWindow;
};
