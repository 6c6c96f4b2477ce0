#pragma once

#include <QCoroTask>
#include <QString>

// Shows a file in the desktop's file manager, selected in its folder.
class FileRevealer
{
public:
    virtual ~FileRevealer() = default;

    // True when a file manager was asked to show it. Never throws.
    virtual QCoro::Task<bool> reveal(QString path) = 0;
};
