#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class DesktopNotifier;
class MessageSoundService;

// The user's three alert switches of a settings change; a switch left empty
// keeps its current value.
struct NotificationSwitches
{
    std::optional<bool> notificationsEnabled;
    std::optional<bool> soundEnabled;
    std::optional<bool> vibrationEnabled;
};

// What a new message's desktop toast shows and carries. A toast needs both
// the title and the body.
struct MessageNotification
{
    std::optional<QString> title;
    std::optional<QString> body;
    QString conversationId;
    QString messageId;
};

// What the alerts go through; left null, the desktop's notifications and the
// process's message sound.
struct MessageNotificationServices
{
    DesktopNotifier *notifier = nullptr;
    MessageSoundService *sound = nullptr;
};

// The process-wide desktop alerts for new messages and call invitations: a
// silent toast and the message sound, as the user's switches allow, at most
// one toast per message. Desktops have no vibrator, so the vibration switch
// is kept but asks for nothing.
//
// The chat store announces new messages and the call layer call invitations;
// the WebSocket transport calls nothing here itself.
//
// Nothing fails towards the caller: errors are logged and the alert does not
// appear or sound.
class MessageNotificationService : public QObject
{
    Q_OBJECT

public:
    // Ids of shown toasts are dropped together once the set holds more than this.
    static constexpr qsizetype kMaxShownIds = 500;
    // The set is looked at no more often than this.
    static constexpr qint64 kCleanupIntervalMilliseconds = 5 * 60 * 1000;

    explicit MessageNotificationService(MessageNotificationServices services = {}, QObject *parent = nullptr);
    ~MessageNotificationService() override;

    static MessageNotificationService &instance();

    bool notificationsEnabled() const { return m_notificationsEnabled; }
    bool soundEnabled() const { return m_soundEnabled; }
    bool vibrationEnabled() const { return m_vibrationEnabled; }

    void updateSettings(const NotificationSwitches &switches);

    // A new message: its toast when `showNotification` (once per message id)
    // and the message sound; `vibrate` would vibrate when no toast is shown.
    // Completes once the toast is up and the sound plays.
    QCoro::Task<> notifyNewMessage(bool vibrate, bool showNotification, MessageNotification message = {});
    // An incoming call (`callType` "voice" or "video"): a toast inviting to
    // it, once per `messageId`, then the message sound, even with the sound
    // switched off.
    QCoro::Task<> notifyCallInvite(QString callType, QString callerName, QString conversationId, bool isConference,
                                   QString messageId);

    // An empty id is never recorded and never counts as shown.
    void markMessageNotificationShown(const QString &messageId);
    bool isMessageNotificationShown(const QString &messageId) const;

private:
    QCoro::Task<> showToast(QString body, QString conversationId, QString messageId);
    void onToastActivated(const QString &payload);
    DesktopNotifier &notifier() const;
    MessageSoundService &sound() const;

    MessageNotificationServices m_services;
    bool m_notificationsEnabled = true;
    bool m_soundEnabled = true;
    bool m_vibrationEnabled = true;
    // Message ids whose toast was shown. Nothing reads their order: a clean-up
    // drops them all.
    QSet<QString> m_shownIds;
    QDateTime m_lastCleanup;
    bool m_toastInitialized = false;
};
