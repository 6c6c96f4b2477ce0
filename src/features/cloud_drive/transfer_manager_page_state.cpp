/*
 * Backs the transfer manager page with a TransferProvider of its own and the small rules around
 * it. The provider does the loading, queueing and unsharing; this class turns field text into a
 * limit, builds the card texts and shows snack bars and the confirm dialog over the context item.
 * The page has to set that item for the messages to have a place to appear.
 */
#include "features/cloud_drive/transfer_manager_page_state.h"

#include "features/cloud_drive/cloud_file_presentation.h"
#include "features/cloud_drive/transfer_provider.h"
#include "features/cloud_drive/transfer_task_list_model.h"
#include "shared/constants/theme_extensions.h"
#include "shared/utils/dialog_utils.h"

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QQuickItem>

using namespace Qt::StringLiterals;

TransferManagerPageState::TransferManagerPageState(QObject *parent)
    : QObject(parent)
    , m_provider(new TransferProvider(this))
{
}

TransferManagerPageState::~TransferManagerPageState() = default;

void TransferManagerPageState::setContext(QQuickItem *context)
{
    if (m_context == context) return;
    m_context = context;
    emit contextChanged();
}

void TransferManagerPageState::start()
{
    m_provider->load();
}

int TransferManagerPageState::concurrencyFromText(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    // "8" gives 8, while an empty field, "abc" and "2.5" give 2. A number out of range, such as
    // 50, passes through unchanged and is limited in setMaxConcurrentUploads.
    return ok ? value : kDefaultConcurrency;
}

void TransferManagerPageState::submitConcurrency(const QString &text)
{
    m_provider->setMaxConcurrentUploads(concurrencyFromText(text));
}

QString TransferManagerPageState::formatFileSize(qint64 bytes)
{
    return CloudFilePresentation::formatFileSize(bytes);
}

QString TransferManagerPageState::timeText(const TransferTaskListModel *list, int row)
{
    // QML may ask with a row that has just been removed, so a null list or a row out of range
    // gives an empty text.
    if (!list || row < 0 || row >= list->count()) return {};
    const TransferTaskModel &task = list->at(row);
    if (task.completedAt) return u"完成于: "_s + CloudFilePresentation::formatDateTime(*task.completedAt);
    return u"开始于: "_s + CloudFilePresentation::formatDateTime(task.createdAt);
}

QString TransferManagerPageState::errorText(const QString &errorMessage)
{
    return errorMessage.isEmpty() ? u"传输失败"_s : errorMessage;
}

QString TransferManagerPageState::unshareQuestion(const QString &fileName)
{
    return u"确定要解除 \""_s + fileName + u"\" 的分享吗？"_s;
}

void TransferManagerPageState::openFile(const QString &savePath)
{
    ThemeExtensions::instance().showSuccessSnackBar(m_context, savePath.isEmpty() ? u"文件路径不存在"_s
                                                                                  : u"打开文件: "_s + savePath);
}

void TransferManagerPageState::copyLink(const QString &shareUrl)
{
    QGuiApplication::clipboard()->setText(shareUrl);
    ThemeExtensions::instance().showSuccessSnackBar(m_context, u"链接已复制"_s);
}

QCoro::Task<> TransferManagerPageState::confirmUnshare(QString taskId, QString fileName)
{
    // The dialog can outlive the page, so self is tested before m_provider is used.
    const QPointer self(this);
    ConfirmDialogOptions options;
    options.confirmText = u"解除"_s;
    options.confirmTextColor = QColor(u"#F44336"_s);
    const std::optional<bool> confirmed =
        co_await DialogUtils::showConfirm(m_context, u"解除分享"_s, unshareQuestion(fileName), options);
    // The answer is an optional: a dialog closed without a choice counts as a refusal, just like
    // false.
    if (!self || confirmed != true) co_return;
    co_await m_provider->unshareFile(taskId);
}

void TransferManagerPageState::unshare(const QString &taskId, const QString &fileName)
{
    // Starts the coroutine for QML, which does not wait for it.
    QCoro::connect(confirmUnshare(taskId, fileName), this, [] {});
}
