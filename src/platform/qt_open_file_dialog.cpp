#include "platform/qt_open_file_dialog.h"

#include <QCoroSignal>
#include <QFileDialog>

#include <memory>

QCoro::Task<std::optional<QString>> QtOpenFileDialog::pickFile(QString title, QStringList nameFilters)
{
    // Owned by this call: the wait below ends only with the dialog's own
    // finished(), so it must not be deleted by anyone else meanwhile.
    const std::unique_ptr<QFileDialog> dialog = std::make_unique<QFileDialog>(nullptr, title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (!nameFilters.isEmpty()) dialog->setNameFilters(nameFilters);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();

    const auto result = co_await qCoro(dialog.get(), &QFileDialog::finished);
    if (result != QDialog::Accepted) co_return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty()) co_return std::nullopt;
    co_return chosen.constFirst();
}
