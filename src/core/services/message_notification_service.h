#pragma once

#include <optional>

// The user's three alert switches of a settings change; a switch left empty
// keeps its current value.
struct NotificationSwitches
{
    std::optional<bool> notificationsEnabled;
    std::optional<bool> soundEnabled;
    std::optional<bool> vibrationEnabled;
};

// The process-wide desktop alerts for new messages and call invitations.
// Only the user's switches exist so far; the alerts themselves come with the
// chat core.
class MessageNotificationService
{
public:
    static MessageNotificationService &instance();

    bool notificationsEnabled() const { return m_notificationsEnabled; }
    bool soundEnabled() const { return m_soundEnabled; }
    bool vibrationEnabled() const { return m_vibrationEnabled; }

    void updateSettings(const NotificationSwitches &switches);

private:
    bool m_notificationsEnabled = true;
    bool m_soundEnabled = true;
    bool m_vibrationEnabled = true;
};
