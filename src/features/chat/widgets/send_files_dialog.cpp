#include "features/chat/widgets/send_files_dialog.h"

#include "shared/utils/dialog_utils.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

using namespace Qt::StringLiterals;

QString sendFilesQuestion(qsizetype count, const std::optional<QString> &conversationName)
{
    const QString target = conversationName ? u"\""_s + *conversationName + u"\""_s : u"当前聊天"_s;
    return u"将 "_s + QString::number(count) + u" 个文件发送到 "_s + target + u"？"_s;
}

QCoro::Task<std::optional<QStringList>> showSendFilesDialog(QQuickItem *context, QStringList paths,
                                                            std::optional<QString> conversationName)
{
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine) co_return std::nullopt;
    const QVariantMap properties{{u"droppedFiles"_s, paths},
                                 {u"content"_s, sendFilesQuestion(paths.size(), conversationName)}};
    // The route builds its content before showDialog() returns; the component is not needed after that.
    auto builder = std::make_unique<QQmlComponent>(
        engine, QUrl(u"qrc:/Brevant/features/chat/widgets/SendFilesDialog.qml"_s));
    QCoro::Task<QVariant> shown = DialogUtils::showDialog(context, builder.get(), true, properties);
    builder.reset();
    const QVariant closedWith = co_await std::move(shown);
    // All or nothing: "发送" answers true; "取消", Escape and a tap outside none.
    if (closedWith.typeId() != QMetaType::Bool || !closedWith.toBool()) co_return std::nullopt;
    co_return paths;
}
