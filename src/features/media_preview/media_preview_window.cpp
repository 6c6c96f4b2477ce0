#include "features/media_preview/media_preview_window.h"

#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/text_error.h"
#include "features/media_preview/media_preview_window_arguments.h"
#include "shared/constants/app_theme.h"

#include <QColor>
#include <QCoreApplication>
#include <QQmlApplicationEngine>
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
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        QString value;
        if (argument == option) {
            if (i + 1 >= arguments.size()) throw TextError(option + u" without its text"_s);
            value = arguments.at(++i);
        } else if (argument.startsWith(optionWithValue)) {
            value = argument.mid(optionWithValue.size());
        } else {
            continue;
        }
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
        co_return false;
    }
    const std::optional<MediaPreviewWindowArguments> parsed = MediaPreviewWindowArguments::tryParse(text);
    if (!parsed) co_return false;

    Logger::info(u"启动媒体预览子窗口"_s, kMediaPreviewWindowTag);
    if (launch)
        launch(*parsed);
    else
        showMediaPreviewPlaceholder(*parsed);
    co_return true;
}

void showMediaPreviewPlaceholder(const MediaPreviewWindowArguments &)
{
    auto *engine = new QQmlApplicationEngine;
    // Deleted while the application quits, when the GUI still stands.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, engine, &QObject::deleteLater);
    // A child window that cannot show would otherwise run on unseen.
    QObject::connect(
        engine, &QQmlApplicationEngine::objectCreationFailed, QCoreApplication::instance(),
        [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine->setInitialProperties({
        {u"backgroundColor"_s, QColor::fromRgba(AppTheme::kBackgroundLight)},
        {u"textColor"_s, QColor::fromRgba(AppTheme::kTextPrimaryLight)},
    });
    engine->load(QUrl(u"qrc:/Brevant/features/media_preview/MediaPreviewPlaceholder.qml"_s));
}
