#pragma once

#include "platform/file_revealer.h"

#include <QStringList>

// Records what it was asked to show and answers as the test sets it.
class FakeFileRevealer : public FileRevealer
{
public:
    QStringList revealed;
    bool answer = true;

    QCoro::Task<bool> reveal(QString path) override
    {
        revealed.append(path);
        co_return answer;
    }
};
