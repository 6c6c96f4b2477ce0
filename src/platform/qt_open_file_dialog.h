#pragma once

#include "platform/open_file_dialog.h"

// QFileDialog, shown application-modal without blocking the event loop: the
// desktop's own dialog (through its platform theme or the portal) where Qt
// has one, Qt's widget dialog otherwise.
class QtOpenFileDialog : public OpenFileDialog
{
public:
    QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList nameFilters) override;
    QCoro::Task<QStringList> pickFiles(QString title, QStringList nameFilters) override;
    QCoro::Task<std::optional<QString>> pickFolder(QString title) override;
};
