#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// The desktop's dialogs for choosing files to open and folders.
//
// `nameFilters` are in QFileDialog's form ("图片 (*.png *.jpg)"), the first
// one preselected; an empty list shows every file. An empty `title` leaves
// the dialog's own. None of them throws.
class OpenFileDialog
{
public:
    virtual ~OpenFileDialog() = default;

    // Lets the user choose one existing file and gives its local path; none
    // when the dialog is cancelled.
    virtual QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList nameFilters) = 0;
    // Lets the user choose one or more existing files and gives their local
    // paths in the dialog's order; empty when the dialog is cancelled. Chosen
    // files that are not local are left out.
    virtual QCoro::Task<QStringList> pickFiles(QString title, QStringList nameFilters) = 0;
    // Lets the user choose a folder and gives its local path; none when the
    // dialog is cancelled.
    virtual QCoro::Task<std::optional<QString>> pickFolder(QString title) = 0;
};
