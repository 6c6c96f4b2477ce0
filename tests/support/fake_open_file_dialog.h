#pragma once

#include "platform/open_file_dialog.h"

#include <QList>

// Answers every pick at once and records what each pick asked for: `answer`
// for a single file or a folder (none: the user cancelled), `answers` for
// several files (empty: the user cancelled).
class FakeOpenFileDialog : public OpenFileDialog
{
public:
    enum class Kind { file, files, folder };

    struct Pick
    {
        QString title;
        QStringList nameFilters;
        Kind kind = Kind::file;
    };

    std::optional<QString> answer;
    QStringList answers;
    QList<Pick> picks;

    QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList nameFilters) override
    {
        picks.append({std::move(title), std::move(nameFilters), Kind::file});
        co_return answer;
    }

    QCoro::Task<QStringList> pickFiles(QString title, QStringList nameFilters) override
    {
        picks.append({std::move(title), std::move(nameFilters), Kind::files});
        co_return answers;
    }

    QCoro::Task<std::optional<QString>> pickFolder(QString title) override
    {
        picks.append({std::move(title), {}, Kind::folder});
        co_return answer;
    }
};
