#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// The desktop's dialog for choosing a file to open.
class OpenFileDialog
{
public:
    virtual ~OpenFileDialog() = default;

    // Lets the user choose one existing file and gives its local path; none
    // when the dialog is cancelled. `nameFilters` in QFileDialog's form
    // ("图片 (*.png *.jpg)"), the first one preselected; an empty list shows
    // every file. Never throws.
    virtual QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList nameFilters) = 0;
};
