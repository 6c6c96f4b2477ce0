/*
 * Keeps the child window's content in step with what it is told from outside. The notifiers store
 * the latest request and count closes, and their signals drive the app object, which copies the
 * request and raises its serial or marks itself closed. A close from the gallery or the window
 * hides the window first and then joins the path of a host's close. The theme is read from storage
 * separately and handed to the app when it is made.
 */
#include "features/media_preview/media_preview_window_app.h"

#include "core/providers/theme_provider.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/storage_service.h"
#include "platform/window_manager.h"
#include "shared/constants/app_theme.h"

#include <algorithm>

using namespace Qt::StringLiterals;

MediaPreviewWindowNotifiers::MediaPreviewWindowNotifiers(MediaPreviewWindowArguments arguments, QObject *parent)
    : QObject(parent)
    , m_request(std::move(arguments))
{
}

void MediaPreviewWindowNotifiers::setRequest(MediaPreviewWindowArguments arguments)
{
    // Stored before the signal, because the handler reads it back through request(). Equal
    // arguments are not filtered out, so asking for the same media again still counts as a new
    // request.
    m_request = std::move(arguments);
    emit requestChanged();
}

void MediaPreviewWindowNotifiers::raiseClose()
{
    ++m_closeCount;
    emit closeCountChanged();
}

MediaPreviewWindowTheme MediaPreviewWindowTheme::load(const StorageService &storage)
{
    // Stored indices are text. With a count of 8, " 3 " gives 3, "12" gives 7 and "-2" gives 0,
    // while "abc" gives the fallback: toInt returns 0 on failure, so the ok flag is needed to tell
    // it from a real 0.
    const auto index = [&storage](const char *entry, int fallback, int count) {
        const auto stored = storage.getString(QString::fromLatin1(entry));
        bool ok = false;
        const int value = stored ? stored->trimmed().toInt(&ok) : fallback;
        return std::clamp(ok || !stored ? value : fallback, 0, count - 1);
    };
    MediaPreviewWindowTheme theme;
    theme.primaryColor = QColor::fromRgba(
        ThemeProvider::kThemeColors[index(ThemeProvider::kThemeColorIndexEntry, ThemeProvider::kDefaultThemeColorIndex,
                                          int(ThemeProvider::kThemeColors.size()))]);
    theme.fontSize =
        ThemeProvider::kFontSizes[index(ThemeProvider::kFontSizeIndexEntry, ThemeProvider::kDefaultFontSizeIndex,
                                        int(ThemeProvider::kFontSizes.size()))];
    theme.isDark = storage.getBool(QString::fromLatin1(ThemeProvider::kIsDarkEntry)).value_or(false);
    theme.data = AppTheme::getThemeData(theme.primaryColor, theme.isDark, true, theme.fontSize);
    return theme;
}

MediaPreviewWindowApp::MediaPreviewWindowApp(MediaPreviewWindowNotifiers &notifiers, WindowManager &windowManager,
                                             MediaPreviewWindowTheme theme, QObject *parent)
    : QObject(parent)
    , m_notifiers(notifiers)
    , m_windowManager(windowManager)
    , m_theme(std::move(theme))
    , m_arguments(notifiers.request())
{
    // The request present at construction was copied above without raising the serial; only later
    // ones arrive through this connection.
    connect(&notifiers, &MediaPreviewWindowNotifiers::requestChanged, this, &MediaPreviewWindowApp::handleRequest);
    connect(&notifiers, &MediaPreviewWindowNotifiers::closeCountChanged, this, &MediaPreviewWindowApp::handleClose);
    connect(&windowManager, &WindowManager::closeRequested, this, &MediaPreviewWindowApp::onWindowClose);
}

QVariantMap MediaPreviewWindowApp::galleryProperties() const
{
    QVariantMap properties = m_arguments.pageProperties();
    // The window is the gallery's own: full screen, closed by the window.
    properties.insert(u"floatingMode"_s, false);
    properties.insert(u"showCloseButton"_s, false);
    return properties;
}

void MediaPreviewWindowApp::handleRequest()
{
    m_arguments = m_notifiers.request();
    ++m_requestSerial;
    // Cleared before either signal, so a slot run by requestSerialChanged already sees the gallery
    // as open.
    const bool wasClosed = std::exchange(m_closed, false);
    emit requestSerialChanged();
    if (wasClosed) emit closedChanged();
}

void MediaPreviewWindowApp::handleClose()
{
    // A repeated close, such as the host's after the window's own, emits nothing more.
    if (m_closed) return;
    m_closed = true;
    emit closedChanged();
}

void MediaPreviewWindowApp::galleryClosed()
{
    onWindowClose();
}

void MediaPreviewWindowApp::onWindowClose()
{
    // A failed hide is only logged, so that the gallery below is taken down in either case.
    try {
        m_windowManager.hide();
    } catch (const std::exception &error) {
        Logger::warning(u"隐藏媒体预览窗口失败: "_s + errorText(error), u"MediaPreviewWindow"_s);
    }
    handleClose();
}
