/*
 * Runs one region capture at a time and turns whatever the capture layer returns or throws into a
 * ScreenshotResult. captureRegion holds the busy flag and awaits askForRegion, which passes a
 * reply to resultOfReply and a host error to resultOfHostError. A null reply or an empty map means
 * the user cancelled, while a reply of the wrong shape becomes an error result.
 */
#include "core/services/screenshot_service.h"

#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/text_error.h"
#include "platform/desktop_region_capture.h"

#include <QPointer>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {
const auto kScreenshotServiceTag = u"ScreenshotService"_s;
const auto kNoPermissionText = u"缺少屏幕录制权限，请在系统设置中开启"_s;
const auto kScreenshotFailedPrefix = u"截屏失败: "_s;

// A reply of the capture layer that is neither none nor a map of texts.
class MalformedCaptureReply : public TextError
{
public:
    using TextError::TextError;
};

bool isNullReply(const QVariant &value)
{
    // Both an invalid variant and one holding nullptr count as none. An empty text does not.
    return !value.isValid() || value.metaType() == QMetaType::fromType<std::nullptr_t>();
}

QString typeName(const QVariant &value)
{
    return QString::fromLatin1(value.metaType().name());
}

std::optional<QString> textField(const QVariantMap &reply, const QString &key)
{
    // A missing key yields an invalid variant, so it reads the same as a null value: no text.
    const QVariant value = reply.value(key);
    if (isNullReply(value)) return std::nullopt;
    // The type must match exactly and nothing is converted: a number 5 throws instead of becoming
    // "5".
    if (value.metaType() != QMetaType::fromType<QString>())
        throw MalformedCaptureReply(u"the reply's \""_s + key + u"\" is not text but "_s + typeName(value));
    return value.toString();
}

ScreenshotAction actionNamed(const std::optional<QString> &name)
{
    if (name == u"send"_s) return ScreenshotAction::send;
    if (name == u"copy"_s) return ScreenshotAction::copy;
    if (name == u"save"_s) return ScreenshotAction::save;
    if (name == u"error"_s) return ScreenshotAction::error;
    // A missing or unknown name ends here as well. The comparison respects case, so "Send" counts
    // as cancel.
    return ScreenshotAction::cancel;
}

// Throws MalformedCaptureReply.
ScreenshotResult resultOfReply(const QVariant &reply)
{
    if (isNullReply(reply)) return ScreenshotResult(ScreenshotAction::cancel);
    if (reply.metaType() != QMetaType::fromType<QVariantMap>())
        throw MalformedCaptureReply(u"the reply is not a map but "_s + typeName(reply));
    const QVariantMap map = reply.toMap();
    if (map.isEmpty()) return ScreenshotResult(ScreenshotAction::cancel);
    // A map with action "save" and a path gives save with that path and no message. All three
    // fields are checked whatever the action, so a malformed message throws even for "save".
    return ScreenshotResult(actionNamed(textField(map, u"action"_s)), textField(map, u"path"_s),
                            textField(map, u"message"_s));
}

// An empty text would leave the user an empty error line.
std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    if (text && text->isEmpty()) return std::nullopt;
    return text;
}

ScreenshotResult resultOfHostError(const CaptureHostError &error)
{
    const std::optional<QString> message = nonEmpty(error.message());
    // A missing permission is told to the user in plain words, without the failure prefix, and is
    // not logged.
    if (error.code() == QLatin1StringView(CaptureHostError::kNoPermission))
        return ScreenshotResult(ScreenshotAction::error, std::nullopt, message.value_or(kNoPermissionText));
    Logger::error(u"截屏取景失败: "_s + error.code() + (message ? u" "_s + *message : QString()),
                  kScreenshotServiceTag);
    // Falls back to the code when there is no message: code "E1" with an empty message reads
    // "截屏失败: E1".
    return ScreenshotResult(ScreenshotAction::error, std::nullopt,
                            kScreenshotFailedPrefix + message.value_or(error.code()));
}

// Never throws. Touches nothing of the service, which may be gone when the user has picked.
QCoro::Task<ScreenshotResult> askForRegion(std::shared_ptr<RegionCapture> capture)
{
    try {
        // The coroutine holds its own shared_ptr, which keeps the capture layer alive while the
        // user picks, even if the service is destroyed.
        auto call = capture->captureRegion();
        const QVariant reply = co_await call;
        // Interpreted inside the try, so that a MalformedCaptureReply is caught below and becomes
        // an error result too.
        co_return resultOfReply(reply);
    } catch (const CaptureHostError &error) {
        co_return resultOfHostError(error);
    } catch (...) {
        const QString text = errorText(std::current_exception());
        Logger::error(u"截屏取景异常: "_s + text, kScreenshotServiceTag);
        co_return ScreenshotResult(ScreenshotAction::error, std::nullopt, kScreenshotFailedPrefix + text);
    }
}
} // namespace

ScreenshotResult::ScreenshotResult(ScreenshotAction action, std::optional<QString> path, std::optional<QString> message)
    : m_action(action)
    , m_path(std::move(path))
    , m_message(std::move(message))
{
}

// The capture must not be null: askForRegion dereferences it unchecked.
ScreenshotService::ScreenshotService(std::shared_ptr<RegionCapture> capture, QObject *parent)
    : QObject(parent)
    , m_capture(std::move(capture))
{
}

ScreenshotService::~ScreenshotService() = default;

ScreenshotService &ScreenshotService::instance()
{
    static ScreenshotService service(std::make_shared<DesktopRegionCapture>());
    return service;
}

QCoro::Task<ScreenshotResult> ScreenshotService::captureRegion()
{
    // Returns without touching the flag, which belongs to the capture under way.
    if (m_busy) co_return ScreenshotResult(ScreenshotAction::cancel);
    m_busy = true;
    const QPointer self(this);
    auto asked = askForRegion(m_capture);
    ScreenshotResult result = co_await asked;
    // Reached after a failure too, since askForRegion does not throw; the flag would otherwise
    // stay set and every later call would answer cancel. The result lives in this frame and can be
    // returned even when the service is gone.
    if (self) m_busy = false;
    co_return result;
}
