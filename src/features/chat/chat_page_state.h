#pragma once

#include "core/api/active_call_info.h"
#include "core/models/conversation_model.h"
#include "core/models/conversation_notice.h"
#include "core/models/message_model.h"
#include "features/chat/input_mode.h"

#include <QColor>
#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>

class CallStateProvider;
class ChatPageController;
class ChatProvider;
class ContactProvider;
class NavigatorState;
struct CallSession;

Q_MOC_INCLUDE("features/chat/chat_page_controller.h")

// What the chat screen waits for; tests shorten them.
struct ChatPageStateTimings
{
    // After a change of the call state, the group call is looked up again this much later.
    std::chrono::milliseconds callRecheckDelay{2500};
};

// The state of one chat screen ("/chat"): the conversation it shows (from its
// route, then the chat store's newer copies), its title, background and
// input mode, the banner of a group call going on in the conversation, and
// the refresh when the app comes back to the foreground or the connection
// returns. The screen hands it its controller and its input field; the list,
// the input bar and the mask read it and call its operations.
//
// The opening steps run when the route's arguments arrive and again whenever
// something the screen reads from the view tree changes (the signed-in user,
// the theme, the call state, the window's size, a page above it closing):
// another conversation starts the controller and loads it; the same one only
// takes the store's copy. Each run hands the input field the focus after the
// next frame.
//
// Work that waits checks afterwards that the screen still stands and shows
// the conversation it began for.
//
// The store keeps one open conversation, and its message list is the one the
// screen shows. Whoever opens a chat makes its conversation the open one; a
// screen that has shown its conversation open and comes back on top of its
// navigator (a chat pushed over it closed) takes it back when another one or
// none is open then, unless the store no longer holds it. A screen that goes
// leaves the open conversation only while it is still its own and no other
// standing screen shows it.
class ChatPageState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChatPageController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QQuickItem *textField READ textField WRITE setTextField NOTIFY textFieldChanged)
    // The route's arguments: {"conversation", "droppedFiles"} (see RouteArguments::chat).
    Q_PROPERTY(QVariant routeArguments READ routeArguments WRITE setRouteArguments NOTIFY routeArgumentsChanged)
    Q_PROPERTY(QVariant conversation READ qmlConversation NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // The title without the member count: the name the send-files question uses.
    Q_PROPERTY(QString conversationName READ conversationName NOTIFY changed)
    Q_PROPERTY(bool showsMoreAction READ showsMoreAction NOTIFY changed)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor NOTIFY changed)
    // "keyboard", "emoji" or "voice".
    Q_PROPERTY(QString inputMode READ inputModeName NOTIFY changed)
    Q_PROPERTY(bool showsCallBanner READ showsCallBanner NOTIFY changed)
    Q_PROPERTY(QString callBannerText READ callBannerText NOTIFY changed)
    Q_PROPERTY(bool isJoiningCall READ isJoiningCall NOTIFY changed)

public:
    explicit ChatPageState(QQuickItem *parent = nullptr);
    ~ChatPageState() override;

    ChatPageController *controller() const { return m_controller; }
    void setController(ChatPageController *controller);
    QQuickItem *textField() const { return m_textField; }
    void setTextField(QQuickItem *field);
    const QVariant &routeArguments() const { return m_routeArguments; }
    // Runs the opening steps.
    void setRouteArguments(const QVariant &arguments);

    const std::optional<ConversationModel> &conversation() const { return m_conversation; }
    QString title() const;
    QString conversationName() const;
    bool showsMoreAction() const;
    QColor backgroundColor() const;
    InputMode inputMode() const { return m_inputMode; }
    QString inputModeName() const;
    bool showsCallBanner() const;
    QString callBannerText() const;
    bool isJoiningCall() const { return m_isJoiningCall; }

    // The colour a chat background setting names: "0x" and a 32-bit ARGB
    // value in hexadecimal, "#RRGGBB", "#AARRGGBB"; anything else gives `fallback`.
    static QColor parseBackgroundColor(const QString &text, const QColor &fallback);

    void setTimings(ChatPageStateTimings timings) { m_timings = timings; }
    // The clock of the foreground refresh's throttle (tests).
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    // The opening steps again (the page came back on top, its window changed).
    Q_INVOKABLE void reopen();
    // Nothing when unchanged; the keyboard takes the field's focus, the others give it up.
    Q_INVOKABLE void setInputMode(const QString &mode);
    void setInputMode(InputMode mode);
    // Back to the keyboard and the field focused, while on screen.
    Q_INVOKABLE void activateKeyboardInput();
    // The input bar's send: the controller sends, the field keeps the focus.
    Q_INVOKABLE void send();
    // The input bar's "more": the field gives up the focus, the controller's sheet opens.
    Q_INVOKABLE void openMoreMenu();
    // The app bar's action: the detail page of a one-to-one chat or a group.
    Q_INVOKABLE void showDetailPage();
    // What the message list hands up: a failed message sent again, a quote,
    // the group notice and a pinned message.
    Q_INVOKABLE void resend(const QVariant &message);
    Q_INVOKABLE void quote(const QVariant &message);
    Q_INVOKABLE void showNoticeDialog(const QVariant &notice);
    Q_INVOKABLE void showPinnedMessageDialog(const QVariant &message);
    // The banner's "加入".
    Q_INVOKABLE void joinActiveCall();
    // The message list moved: older messages near the top are asked for, and
    // the new-messages button goes once the newest end is reached.
    Q_INVOKABLE void handleScroll();
    // The app is back in the foreground, or the connection returned.
    void handleAppResumed();

    // The awaited forms of the operations above.
    QCoro::Task<> fetchInitialData();
    QCoro::Task<> loadActiveCall(QString conversationId);
    QCoro::Task<> joinActiveCallTask();
    QCoro::Task<> refreshOnResume();

signals:
    void changed();
    void controllerChanged();
    void textFieldChanged();
    void routeArgumentsChanged();
    // Files dropped onto the conversation in the list, after the first frame.
    void droppedFilesArrived(const QStringList &paths);

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    QVariant qmlConversation() const;
    bool isOnScreen() const { return !m_disposed && window() != nullptr; }
    bool isClosed() const;
    QString infoId() const;
    QString peerId() const;
    void runOpeningSteps();
    void openConversation(const ConversationModel &conversation, const QStringList &droppedFiles);
    void updateConversationFromProvider();
    void focusFieldAfterNextFrame();
    void focusField(bool focus);
    void watchViewTree();
    void watchWindow(QQuickWindow *window);
    void subscribeStoreEvents();
    void restoreText(const QString &text);
    void editText(const QString &text);
    QCoro::Task<> refreshContactData(QString userId);
    QCoro::Task<> loadMessages(QString conversationId, QString toUserId);
    void refreshActiveCallAfterCallChange();
    void scheduleActiveCallRecheck(const QString &conversationId);
    void handleConferenceEnded(const QString &conversationId);
    void hideCallBanner();
    void watchNavigator();
    void handleRoutesChanged();
    bool isTopRoute() const;
    bool standsAsRoute() const;
    void noteOpenConversation();
    void takeBackOpenConversation();
    // Whether the end of a screen that showed `conversationInfoId` leaves the store's open conversation.
    static bool leavesOpenConversation(const ChatProvider &store, const QString &conversationInfoId);
    // The screens not yet disposed, for the check above.
    static QList<ChatPageState *> &livePages();
    void dispose();

    ContactProvider *contacts() const;
    CallStateProvider *callState() const;

    QPointer<ChatPageController> m_controller;
    QPointer<QQuickItem> m_textField;
    QVariant m_routeArguments;
    std::optional<ConversationModel> m_conversation;
    QPointer<ChatProvider> m_store;
    InputMode m_inputMode = InputMode::keyboard;
    ChatPageStateTimings m_timings;
    std::function<QDateTime()> m_now;

    std::optional<ActiveCallInfo> m_activeCall;
    bool m_conferenceEnded = false;
    bool m_isJoiningCall = false;
    quint64 m_recheckCounter = 0;
    std::optional<QDateTime> m_lastForegroundRefresh;
    qreal m_lastScrollOffset = 0;

    bool m_callStreamsSubscribed = false;
    bool m_viewTreeWatched = false;
    bool m_disposed = false;
    QList<QMetaObject::Connection> m_viewTreeConnections;
    QList<QMetaObject::Connection> m_windowConnections;
    QMetaObject::Connection m_storeConnection;
    QObject *m_storeEvents = nullptr;
    // The navigator whose route holds the screen, and the page it lists.
    QPointer<NavigatorState> m_navigator;
    QPointer<QQuickItem> m_routePage;
    // A route lies above the screen's own.
    bool m_covered = false;
    // The screen's conversation has been the open one while the screen was on top.
    bool m_hasShownOpen = false;
    // Raised with every conversation shown and at disposal: work begun under
    // an earlier value no longer touches the screen.
    quint64 m_generation = 0;
};
