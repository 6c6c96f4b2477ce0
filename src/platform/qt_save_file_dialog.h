#pragma once

#include "platform/save_file_dialog.h"

// QFileDialog in save mode, shown application-modal without blocking the
// event loop, in the user's downloads folder. It asks before replacing an
// existing file.
class QtSaveFileDialog : public SaveFileDialog
{
public:
    QCoro::Task<std::optional<QString>> pickSavePath(QString fileName) override;
};
