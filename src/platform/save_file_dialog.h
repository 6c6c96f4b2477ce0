#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// The desktop's dialog for choosing where to save a file.
class SaveFileDialog
{
public:
    virtual ~SaveFileDialog() = default;

    // Lets the user choose a local path to save a file to, proposing
    // `fileName`; none when the dialog is cancelled. When a file is already
    // there, the user has agreed in the dialog to replace it. Never throws.
    virtual QCoro::Task<std::optional<QString>> pickSavePath(QString fileName) = 0;
};
