#include "platform/qt_open_file_dialog.h"

#include <QCoroSignal>
#include <QFileDialog>
#include <QUrl>

#include <memory>

namespace {
std::unique_ptr<QFileDialog> makeOpenDialog(const QString &title, QFileDialog::FileMode mode,
                                            const QStringList &nameFilters)
{
    auto dialog = std::make_unique<QFileDialog>(nullptr, title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(mode);
    if (mode == QFileDialog::Directory) dialog->setOption(QFileDialog::ShowDirsOnly);
    if (!nameFilters.isEmpty()) dialog->setNameFilters(nameFilters);
    dialog->setWindowModality(Qt::ApplicationModal);
    return dialog;
}

// Shows `dialog` and waits until it closes: the local paths chosen in it,
// empty when it was cancelled. The caller owns the dialog and keeps it for
// the whole wait, which ends only with the dialog's own finished().
QCoro::Task<QStringList> localPathsChosenIn(QFileDialog &dialog)
{
    dialog.show();
    const auto result = co_await qCoro(&dialog, &QFileDialog::finished);
    QStringList paths;
    if (result != QDialog::Accepted) co_return paths;
    const QList<QUrl> chosen = dialog.selectedUrls();
    for (const QUrl &url : chosen) {
        if (url.isLocalFile()) paths.append(url.toLocalFile());
    }
    co_return paths;
}

std::optional<QString> firstOf(const QStringList &paths)
{
    if (paths.isEmpty()) return std::nullopt;
    return paths.constFirst();
}
} // namespace

QCoro::Task<std::optional<QString>> QtOpenFileDialog::pickFile(QString title, QStringList nameFilters)
{
    const auto dialog = makeOpenDialog(title, QFileDialog::ExistingFile, nameFilters);
    co_return firstOf(co_await localPathsChosenIn(*dialog));
}

QCoro::Task<QStringList> QtOpenFileDialog::pickFiles(QString title, QStringList nameFilters)
{
    const auto dialog = makeOpenDialog(title, QFileDialog::ExistingFiles, nameFilters);
    co_return co_await localPathsChosenIn(*dialog);
}

QCoro::Task<std::optional<QString>> QtOpenFileDialog::pickFolder(QString title)
{
    const auto dialog = makeOpenDialog(title, QFileDialog::Directory, {});
    co_return firstOf(co_await localPathsChosenIn(*dialog));
}
