#include "platform/qt_save_file_dialog.h"

#include <QCoroSignal>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// The proposed name comes from a message: only its last part is proposed,
// so that it cannot lead the dialog into another folder.
QString plainFileName(const QString &name)
{
    const QString last = QFileInfo(name).fileName();
    return last == "."_L1 || last == ".."_L1 ? QString() : last;
}
} // namespace

QCoro::Task<std::optional<QString>> QtSaveFileDialog::pickSavePath(QString fileName)
{
    // Owned by this call: the wait below ends only with the dialog's own
    // finished(), so it must not be deleted by anyone else meanwhile.
    const std::unique_ptr<QFileDialog> dialog = std::make_unique<QFileDialog>();
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir()) dialog->setDirectory(downloads);
    const QString proposed = plainFileName(fileName);
    if (!proposed.isEmpty()) dialog->selectFile(proposed);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();

    const auto result = co_await qCoro(dialog.get(), &QFileDialog::finished);
    if (result != QDialog::Accepted) co_return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty()) co_return std::nullopt;
    co_return chosen.constFirst();
}
