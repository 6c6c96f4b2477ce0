/*
 * Turns new messages and call invitations into a desktop toast and the message sound, dropping
 * those whose id was announced before. notifyNewMessage and notifyCallInvite check the
 * notification switch and the set of shown ids, record the id and hand the text to showToast,
 * which sets up the notifier on first use. The id goes into the set before anything is awaited for
 * the toast, so a second announcement of the same message arriving meanwhile is already refused. A
 * click returns through the notifier's signal with the JSON payload built here, and is logged.
 */
#include "core/services/message_notification_service.h"

#include "core/constants/notification_texts.h"
#include "core/utils/clock.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/chat/message_sound_service.h"
#include "platform/freedesktop_desktop_notifier.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <optional>

using namespace Qt::StringLiterals;

namespace {
const auto kMessageNotificationServiceTag = u"MessageNotificationService"_s;
const auto kToastTitle = u"Brevant"_s;
// Toast ids stay positive 32-bit numbers.
constexpr qint64 kToastIdModulus = 2147483647;

QString onOff(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

// 32-bit FNV-1a over the UTF-8 bytes: the same id gives the same number in
// every run, which qHash's per-process seed would not.
quint32 stableHash(const QString &text)
{
    quint32 hash = 2166136261u;
    for (const char byte : text.toUtf8()) {
        // char may be signed: without the cast a byte such as 0xE4 would widen to 0xFFFFFFE4 and
        // disturb the upper 24 bits too. The multiplication below relies on unsigned arithmetic
        // wrapping at 32 bits.
        hash ^= static_cast<quint8>(byte);
        hash *= 16777619u;
    }
    return hash;
}

qint64 toastIdFor(const QString &messageId)
{
    // The remainder brings the unsigned hash into the range of a signed 32-bit number: 4294967295
    // becomes 1.
    if (!messageId.isEmpty()) return static_cast<qint64>(stableHash(messageId)) % kToastIdModulus;
    // Without an id the clock supplies the number, so toasts from different milliseconds normally
    // do not share one.
    return now().toMSecsSinceEpoch() % kToastIdModulus;
}

QString toastPayload(const QString &conversationId, const QString &messageId)
{
    // QJsonObject writes its keys sorted, which is the order readers expect:
    // conversationId, then messageId.
    const QJsonObject payload{{u"conversationId"_s, conversationId}, {u"messageId"_s, messageId}};
    return QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
}
} // namespace

// The clean-up clock starts at construction, so the first look at the set's size comes five
// minutes later at the earliest.
MessageNotificationService::MessageNotificationService(MessageNotificationServices services, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_lastCleanup(now())
{
}

MessageNotificationService::~MessageNotificationService() = default;

MessageNotificationService &MessageNotificationService::instance()
{
    static MessageNotificationService service;
    return service;
}

DesktopNotifier &MessageNotificationService::notifier() const
{
    // An injected notifier or sound is held as a plain pointer and not owned, so it must outlive
    // this service.
    return m_services.notifier ? *m_services.notifier : FreedesktopDesktopNotifier::shared();
}

MessageSoundService &MessageNotificationService::sound() const
{
    return m_services.sound ? *m_services.sound : MessageSoundService::instance();
}

void MessageNotificationService::updateSettings(const NotificationSwitches &switches)
{
    // The condition asks whether the switch was given, not whether it is on: a given false is
    // stored, an empty one changes nothing.
    if (switches.notificationsEnabled) m_notificationsEnabled = *switches.notificationsEnabled;
    if (switches.soundEnabled) m_soundEnabled = *switches.soundEnabled;
    if (switches.vibrationEnabled) m_vibrationEnabled = *switches.vibrationEnabled;
    Logger::info(u"updateSettings: notificationsEnabled=%1, soundEnabled=%2, vibrationEnabled=%3"_s.arg(
                     onOff(m_notificationsEnabled), onOff(m_soundEnabled), onOff(m_vibrationEnabled)),
                 kMessageNotificationServiceTag);
}

QCoro::Task<> MessageNotificationService::notifyNewMessage(bool vibrate, bool showNotification,
                                                           MessageNotification message)
{
    // Leaves before the id is recorded, so a message that arrives while notifications are off does
    // not count as shown.
    if (!m_notificationsEnabled) co_return;
    // A message whose toast was shown already makes no sound either.
    if (showNotification && isMessageNotificationShown(message.messageId)) co_return;

    // A QCoro task starts running when it is created, so the sound begins before the toast is
    // requested and both proceed side by side. The task is kept here to be awaited at the end.
    std::optional<QCoro::Task<>> playing;
    if (m_soundEnabled) playing.emplace(sound().playMessageSound());
    // A vibration (asked for without a toast) has nothing to drive on a desktop.
    Q_UNUSED(vibrate);

    if (showNotification && message.title && message.body) {
        // Must stay ahead of the co_await: while the toast is pending, another call with this id
        // has to find it in the set. The id also stays recorded when the toast fails.
        markMessageNotificationShown(message.messageId);
        co_await showToast(*message.body, message.conversationId, message.messageId);
    }
    // Uses only the task held in this coroutine's frame and no member, so it needs no check that
    // the service still exists.
    if (playing) co_await std::move(*playing);
}

QCoro::Task<> MessageNotificationService::notifyCallInvite(QString callType, QString callerName, QString conversationId,
                                                           bool isConference, QString messageId)
{
    if (!m_notificationsEnabled) co_return;
    if (isMessageNotificationShown(messageId)) co_return;
    markMessageNotificationShown(messageId);

    // The service may be destroyed while the toast is awaited, and sound() reads m_services. The
    // pointer tells before that happens.
    const QPointer self(this);
    co_await showToast(buildCallInviteBody(callerName, callType, isConference), conversationId, messageId);
    if (!self) co_return;
    // A call rings whatever the sound switch says.
    co_await sound().playMessageSound();
}

void MessageNotificationService::markMessageNotificationShown(const QString &messageId)
{
    if (messageId.isEmpty()) return;
    m_shownIds.insert(messageId);
    const QDateTime current = now();
    // Time is checked before size, so the set may grow past its limit between two looks.
    if (m_lastCleanup.msecsTo(current) < kCleanupIntervalMilliseconds) return;
    // With 500 ids all stay, with 501 all go. The time moves on in both cases, so the next look is
    // again five minutes away.
    if (m_shownIds.size() > kMaxShownIds) m_shownIds.clear();
    m_lastCleanup = current;
}

bool MessageNotificationService::isMessageNotificationShown(const QString &messageId) const
{
    return !messageId.isEmpty() && m_shownIds.contains(messageId);
}

QCoro::Task<> MessageNotificationService::showToast(QString body, QString conversationId, QString messageId)
{
    const QPointer self(this);
    DesktopNotifier &desktop = notifier();
    if (!m_toastInitialized) {
        try {
            co_await desktop.initialize();
        } catch (const std::exception &error) {
            // Without a notification service no toast appears; the next one tries again.
            Logger::warning(u"桌面通知初始化失败: "_s + errorText(error), kMessageNotificationServiceTag);
            co_return;
        }
        // Initialisation may have outlasted the service; from here on members are touched again.
        if (!self) co_return;
        // Two toasts may have initialised side by side: one click handler.
        if (!m_toastInitialized) {
            // No suspension lies between the test, this assignment and the connect, so a toast
            // that waited alongside finds the flag set and does not connect a second time.
            m_toastInitialized = true;
            connect(&desktop, &DesktopNotifier::activated, this, &MessageNotificationService::onToastActivated);
        }
    }

    DesktopToast toast{.id = toastIdFor(messageId),
                       .title = kToastTitle,
                       .body = std::move(body),
                       .payload = toastPayload(conversationId, messageId)};
    try {
        co_await desktop.show(std::move(toast));
    } catch (const std::exception &error) {
        Logger::warning(u"显示桌面通知失败: "_s + errorText(error), kMessageNotificationServiceTag);
    }
}

void MessageNotificationService::onToastActivated(const QString &payload)
{
    const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8());
    // Text that is not valid JSON gives a null document, which is no object either, so such a
    // payload is ignored. A missing key would merely log as empty text.
    if (!document.isObject()) return;
    const QJsonObject values = document.object();
    Logger::info(u"用户点击了消息通知: conversationId=%1, messageId=%2"_s.arg(
                     values.value(u"conversationId"_s).toString(), values.value(u"messageId"_s).toString()),
                 kMessageNotificationServiceTag);
}
