/*
 * Lets a QML item send the local files held by the system clipboard after asking the user.
 * startPasteFiles() starts the coroutine pasteFiles(), which reads the paths, waits for the
 * dialog's answer and hands the confirmed list to the controller. The item may be destroyed during
 * either wait, so the code after a wait goes through guarded pointers.
 */
#include "features/chat/chat_page_input_clipboard.h"

#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/chat/chat_page_controller.h"
#include "features/chat/widgets/send_files_dialog.h"
#include "shared/constants/theme_extensions.h"
#include "shared/utils/dropped_file_paths.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
const auto kInputTag = u"ChatPageInput"_s;

QStringList clipboardFilePaths()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data ? localFilePaths(data->urls()) : QStringList();
}
} // namespace

ChatPageInputClipboard::ChatPageInputClipboard(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void ChatPageInputClipboard::setController(ChatPageController *controller)
{
    if (m_controller == controller) return;
    m_controller = controller;
    emit controllerChanged();
}

QCoro::Task<> ChatPageInputClipboard::pasteFiles()
{
    const QPointer self(this);
    try {
        const QStringList paths = clipboardFilePaths();
        if (paths.isEmpty() || !isShown()) co_return;
        auto ask = showSendFilesDialog(this, paths);
        const std::optional<QStringList> confirmed = co_await ask;
        // `self` comes first because isShown() reads this item, which may be gone once the dialog
        // closes.
        if (!self || !isShown() || !confirmed) co_return;
        // Read after the answer, so the controller set by then gets the files.
        const QPointer controller = m_controller;
        if (!controller) co_return;
        auto send = controller->sendFiles(*confirmed);
        co_await send;
    } catch (const std::exception &error) {
        const QString text = errorText(error);
        Logger::error(u"从剪贴板发送文件失败: "_s + text, kInputTag);
        if (self && self->isShown())
            ThemeExtensions::instance().showErrorSnackBar(self, u"发送剪贴板文件失败: "_s + text);
    }
}

void ChatPageInputClipboard::startPasteFiles()
{
    QCoro::connect(pasteFiles(), this, [] {});
}
