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
        co_return answer;
    }
};
