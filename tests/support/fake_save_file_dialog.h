#pragma once

#include "platform/save_file_dialog.h"

#include <QStringList>

// Answers every save at once with `answer` (none: the user cancelled) and
// records the file name each one proposed.
class FakeSaveFileDialog : public SaveFileDialog
{
public:
    std::optional<QString> answer;
    QStringList proposedNames;

    QCoro::Task<std::optional<QString>> pickSavePath(QString fileName) override
    {
        proposedNames.append(std::move(fileName));
        // A copy: QCoro moves what a coroutine returns, and `answer` must stay for the next save.
        std::optional<QString> chosen = answer;
        co_return chosen;
    }
};
