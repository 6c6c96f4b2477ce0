#include "features/chat/widgets/send_files_dialog.h"

#include "shared/utils/dialog_utils.h"

using namespace Qt::StringLiterals;

QString sendFilesQuestion(qsizetype count, const std::optional<QString> &conversationName)
{
    const QString target = conversationName ? u"\""_s + *conversationName + u"\""_s : u"当前聊天"_s;
    return u"将 "_s + QString::number(count) + u" 个文件发送到 "_s + target + u"？"_s;
}

QCoro::Task<std::optional<QStringList>> showSendFilesDialog(QQuickItem *context, QStringList paths,
                                                            std::optional<QString> conversationName)
{
    const ConfirmDialogOptions options{.cancelText = u"取消"_s, .confirmText = u"发送"_s};
    const QString question = sendFilesQuestion(paths.size(), conversationName);
    auto ask = DialogUtils::showConfirm(context, u"发送文件"_s, question, options);
    const std::optional<bool> send = co_await ask;
    if (send != true) co_return std::nullopt;
    co_return paths;
}
