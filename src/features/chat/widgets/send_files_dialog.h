#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class QQuickItem;

// Asks before files from outside the input (a paste, a drop, a screenshot)
// are sent: "发送文件", "将 <n> 个文件发送到 "<conversation>"？" (or "当前聊天"
// without a name) over a tile per file (its preview, name and size),
// "取消" / "发送". All of `paths` on "发送"; none on "取消" or when dismissed.
QCoro::Task<std::optional<QStringList>> showSendFilesDialog(QQuickItem *context, QStringList paths,
                                                            std::optional<QString> conversationName = std::nullopt);

// The dialog's question.
QString sendFilesQuestion(qsizetype count, const std::optional<QString> &conversationName);
