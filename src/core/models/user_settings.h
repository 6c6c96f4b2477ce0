#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// The user's preferences as the server keeps them. The only record whose
// JSON keys are in snake case ("read_receipt_enabled"). A value built with no
// arguments holds every default, and equals what a malformed record reads as.
struct UserSettings
{
    Q_GADGET
    Q_PROPERTY(int addFriendPermission MEMBER addFriendPermission CONSTANT)
    Q_PROPERTY(bool readReceiptEnabled MEMBER readReceiptEnabled CONSTANT)
    Q_PROPERTY(bool showOnlineStatus MEMBER showOnlineStatus CONSTANT)
    Q_PROPERTY(bool allowSearchByPhone MEMBER allowSearchByPhone CONSTANT)
    Q_PROPERTY(bool allowSearchByEmail MEMBER allowSearchByEmail CONSTANT)
    Q_PROPERTY(QString language MEMBER language CONSTANT)
    Q_PROPERTY(QString chatBackground READ qmlChatBackground CONSTANT)
    Q_PROPERTY(QString chatBackgroundDark READ qmlChatBackgroundDark CONSTANT)
    Q_PROPERTY(bool notificationsEnabled MEMBER notificationsEnabled CONSTANT)
    Q_PROPERTY(bool soundEnabled MEMBER soundEnabled CONSTANT)
    Q_PROPERTY(bool vibrationEnabled MEMBER vibrationEnabled CONSTANT)
    Q_PROPERTY(int themeColorIndex MEMBER themeColorIndex CONSTANT)
    Q_PROPERTY(int fontSizeIndex MEMBER fontSizeIndex CONSTANT)
    Q_PROPERTY(bool isDarkMode MEMBER isDarkMode CONSTANT)
    Q_PROPERTY(bool followSystemTheme MEMBER followSystemTheme CONSTANT)
    Q_PROPERTY(int cacheThreshold MEMBER cacheThreshold CONSTANT)
    Q_PROPERTY(QStringList tags MEMBER tags CONSTANT)

public:
    // The contact tags offered before the user edits them.
    static const QStringList &defaultTags();

    // 0 anyone may add the user, 1 a request needs approval, 2 nobody.
    int addFriendPermission = 0;
    bool readReceiptEnabled = true;
    bool showOnlineStatus = true;
    bool allowSearchByPhone = true;
    bool allowSearchByEmail = true;
    QString language = QStringLiteral("zh_CN");
    // Chat background colours (hex texts) for the light and the dark theme.
    std::optional<QString> chatBackground;
    std::optional<QString> chatBackgroundDark;
    bool notificationsEnabled = true;
    bool soundEnabled = true;
    bool vibrationEnabled = true;
    int themeColorIndex = 0;
    int fontSizeIndex = 1;
    bool isDarkMode = false;
    bool followSystemTheme = false;
    int cacheThreshold = 100; // megabytes
    QStringList tags = defaultTags();

    // What copyWith may change; a member left empty keeps the current value.
    // The four theme fields are not here: changing them takes a new record.
    struct Changes
    {
        std::optional<int> addFriendPermission;
        std::optional<bool> allowSearchByEmail;
        std::optional<bool> allowSearchByPhone;
        std::optional<int> cacheThreshold;
        std::optional<QString> chatBackground;
        std::optional<QString> chatBackgroundDark;
        std::optional<QString> language;
        std::optional<bool> notificationsEnabled;
        std::optional<bool> readReceiptEnabled;
        std::optional<bool> showOnlineStatus;
        std::optional<bool> soundEnabled;
        std::optional<QStringList> tags;
        std::optional<bool> vibrationEnabled;
    };

    // Never fails: a record with a value of the wrong type anywhere is logged
    // and read as the default record.
    static UserSettings fromJson(const QJsonObject &json);
    // All seventeen snake-case keys.
    QJsonObject toMap() const;
    QJsonObject toJson() const { return toMap(); }
    UserSettings copyWith(const Changes &changes) const;

    bool operator==(const UserSettings &) const = default;

    QString qmlChatBackground() const { return chatBackground.value_or(QString()); }
    QString qmlChatBackgroundDark() const { return chatBackgroundDark.value_or(QString()); }
};
