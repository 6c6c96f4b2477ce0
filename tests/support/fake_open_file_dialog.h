#pragma once

#include "platform/open_file_dialog.h"

#include <QList>

// QCoro moves what a coroutine returns, even a member: each pick answers a
// copy, so that the scripted answers stay for the next pick.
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
        std::optional<QString> chosen = answer;
        co_return chosen;
    }

    QCoro::Task<QStringList> pickFiles(QString title, QStringList nameFilters) override
    {
        picks.append({std::move(title), std::move(nameFilters), Kind::files});
        QStringList chosen = answers;
        co_return chosen;
    }

    QCoro::Task<std::optional<QString>> pickFolder(QString title) override
    {
        picks.append({std::move(title), {}, Kind::folder});
        std::optional<QString> chosen = answer;
        co_return chosen;
    }
};
