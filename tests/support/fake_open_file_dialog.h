#pragma once

#include "platform/open_file_dialog.h"

#include <QList>

// Answers every pick at once with `answer` (none: the user cancelled) and
// records what each pick asked for.
class FakeOpenFileDialog : public OpenFileDialog
{
public:
    struct Pick
    {
        QString title;
        QStringList nameFilters;
    };

    std::optional<QString> answer;
    QList<Pick> picks;

    QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList nameFilters) override
    {
        picks.append({std::move(title), std::move(nameFilters)});
        co_return answer;
    }
};
