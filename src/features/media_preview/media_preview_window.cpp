/*
 * Runs the media preview window of a process that was started with a special command-line option.
 * runMediaPreviewWindowIfNeeded() reads and parses the option, then hands over to start(), which
 * creates the window object and awaits run(). That prepares the media library and the REST client,
 * opens the window channel, loads the QML and shows the result. Later requests arrive over the
 * channel and reuse the same window. Failures in the library, the client or the close interceptor
 * are logged and the start goes on, while a missing root window ends the program.
 */
#include "features/media_preview/media_preview_window.h"

#include "core/api/api_service.h"
#include "core/providers/theme_provider.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/storage_service.h"
#include "core/utils/text_error.h"
#include "features/media_preview/media_preview_window_app.h"
#include "features/media_preview/media_preview_window_arguments.h"
#include "platform/local_window_channel.h"
#include "platform/mpv_library.h"
#include "platform/qt_window_manager.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
const auto kMediaPreviewWindowTag = u"MediaPreviewWindow"_s;

// The text after the window-arguments option; null when the option is absent.
// Throws TextError when the option is there without its text, or twice.
QString windowArgumentsText(const QStringList &arguments)
{
    const QString option = QString::fromLatin1(kWindowArgumentsOption);
    const QString optionWithValue = option + u'=';
    QString text;
    bool found = false;
    // Begins at 1 because the first argument is the program itself. The text may follow as the
    // next argument or be joined to the option with "=".
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        QString value;
        if (argument == option) {
            if (i + 1 >= arguments.size()) throw TextError(option + u" without its text"_s);
            // Advancing i consumes the text, so it is not examined as an option in the next round.
            value = arguments.at(++i);
        } else if (argument.startsWith(optionWithValue)) {
            value = argument.mid(optionWithValue.size());
        } else {
            continue;
        }
        // A separate flag marks the first hit, because the text itself may be empty, as in the
        // option followed by a bare "=".
        if (found) throw TextError(option + u" given more than once"_s);
        found = true;
        text = value;
    }
    return text;
}
} // namespace

QCoro::Task<bool> runMediaPreviewWindowIfNeeded(QStringList arguments, MediaPreviewWindowLauncher launch)
{
    QString text;
    try {
        text = windowArgumentsText(arguments);
    } catch (const std::exception &error) {
        Logger::warning(u"获取当前窗口信息失败: "_s + errorText(error), kMediaPreviewWindowTag);
        // A malformed option is treated like an absent one: the caller learns that no preview
        // window was started.
        co_return false;
    }
    const std::optional<MediaPreviewWindowArguments> parsed = MediaPreviewWindowArguments::tryParse(text);
    if (!parsed) co_return false;

    Logger::info(u"启动媒体预览子窗口"_s, kMediaPreviewWindowTag);
    if (launch)
        co_await launch(*parsed);
    else
        co_await MediaPreviewWindow::start(*parsed);
    // Reached when the awaited start returns, not when the window closes. It is also reached after
    // a failed QML load, when run() has already asked the application to exit.
    co_return true;
}

MediaPreviewWindow::MediaPreviewWindow(QObject *parent)
    : QObject(parent)
{
}

MediaPreviewWindow *MediaPreviewWindow::current()
{
    return s_current;
}

QQuickWindow *MediaPreviewWindow::window() const
{
    // Null before run() has loaded the QML, after a failed load, and when the root object is not a
    // window.
    if (!m_engine || m_engine->rootObjects().isEmpty()) return nullptr;
    return qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
}

QCoro::Task<> MediaPreviewWindow::start(MediaPreviewWindowArguments arguments)
{
    // Deleted while the application quits, when the GUI still stands.
    auto *window = new MediaPreviewWindow(nullptr);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, window, &QObject::deleteLater);
    // Set before run() is awaited, so current() already answers while the start is suspended.
    s_current = window;
    co_await window->run(std::move(arguments));
}

QCoro::Task<> MediaPreviewWindow::run(MediaPreviewWindowArguments arguments)
{
    // The object can be deleted at quit while a co_await below is pending, so self is tested after
    // the waits, before members are touched.
    const QPointer<MediaPreviewWindow> self(this);
    try {
        mpv();
    } catch (const std::exception &error) {
        Logger::error(u"媒体引擎初始化失败: "_s + errorText(error), kMediaPreviewWindowTag);
    }
    // File URLs resolve against the same server, with the same token, as in the main window.
    try {
        co_await ApiService::instance().init();
    } catch (const std::exception &error) {
        Logger::error(u"REST 客户端初始化失败: "_s + errorText(error), kMediaPreviewWindowTag);
    }
    if (!self) co_return;

    // Hiding the last window must not end the program: the next request shows it again.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        gui->setQuitOnLastWindowClosed(false);
    WindowManager &windowManager = QtWindowManager::shared();
    windowManager.setPreventClose(true);
    // Created before the channel handlers, because both of them reach the notifiers.
    m_notifiers = new MediaPreviewWindowNotifiers(arguments, this);

    m_channel = new LocalWindowChannel(windowManager, this);
    const QString channelName = QString::fromLatin1(kMediaPreviewWindowChannel);
    // The guarded pointer lets a call that arrives after the notifiers are gone end quietly. Every
    // call gets an empty answer, whatever its method.
    m_channel->setMethodCallHandler(
        channelName, [notifiers = QPointer(m_notifiers)](QString method, QJsonValue) -> QCoro::Task<QJsonValue> {
            if (method == "close"_L1 && notifiers) notifiers->raiseClose();
            co_return QJsonValue();
        });
    try {
        m_channel->listen();
        co_await m_channel->invokeMethod(channelName, u"installCloseInterceptor"_s);
    } catch (const std::exception &error) {
        Logger::warning(u"安装子窗口关闭拦截失败，关闭窗口时媒体可能在后台残留: "_s + errorText(error),
                        kMediaPreviewWindowTag);
    }
    if (!self) co_return;

    // Serves repeated requests without a new window. An argument that is not a string throws,
    // while a text that does not parse is ignored and leaves the current media in place. The
    // request is set before show(), so the window comes up with the new content.
    m_channel->setWindowMethodHandler([self, &windowManager](QString method,
                                                             QJsonValue argument) -> QCoro::Task<QJsonValue> {
        if (method != "showMediaPreview"_L1) co_return QJsonValue();
        if (!argument.isString()) throw TextError(u"showMediaPreview takes the arguments as a text"_s);
        std::optional<MediaPreviewWindowArguments> request = MediaPreviewWindowArguments::tryParse(argument.toString());
        if (!request || !self) co_return QJsonValue();
        self->m_notifiers->setRequest(std::move(*request));
        windowManager.show();
        windowManager.focus();
        co_return QJsonValue();
    });

    const MediaPreviewWindowTheme theme = MediaPreviewWindowTheme::load(StorageService::instance());
    // The gallery's views read the process's theme.
    ThemeProvider &themes = ThemeProvider::instance();
    // Applied before the QML loads, so that its first bindings already read this window's colours
    // and font size.
    themes.applyWindowTheme(theme.primaryColor, theme.fontSize, theme.isDark);
    themes.setLandscape(true);
    m_app = new MediaPreviewWindowApp(*m_notifiers, windowManager, theme, this);
    m_engine = new QQmlApplicationEngine(this);
    m_engine->addImportPath(u"qrc:/"_s);
    // Initial properties only take effect when set before load(), which passes them to the root
    // object as it is created.
    m_engine->setInitialProperties({{u"app"_s, QVariant::fromValue(m_app)}});
    m_engine->load(QUrl(u"qrc:/Brevant/features/media_preview/MediaPreviewWindowRoot.qml"_s));
    QQuickWindow *root = window();
    if (!root) {
        // A child window that cannot show would otherwise run on unseen.
        Logger::error(u"媒体预览窗口无法创建"_s, kMediaPreviewWindowTag);
        // exit() only asks the event loop to end and then returns, so the coroutine has to leave
        // by itself.
        QCoreApplication::exit(1);
        co_return;
    }
    // The window manager gets its window here, ahead of the queued call below that shows and
    // focuses it.
    QtWindowManager::shared().attach(root);
    // Shown and focused once the window is ready, after its first layout.
    QTimer::singleShot(0, this, [&windowManager] {
        // Runs from the event loop, outside run(), so an exception has to be caught here; Qt does
        // not support one passing through its event handling.
        try {
            windowManager.show();
            windowManager.focus();
        } catch (const std::exception &error) {
            Logger::warning(u"显示媒体预览窗口失败: "_s + errorText(error), kMediaPreviewWindowTag);
        }
    });
}
