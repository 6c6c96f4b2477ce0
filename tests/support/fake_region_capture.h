#pragma once

#include "platform/region_capture.h"

#include <QCoroSignal>
#include <QObject>

#include <functional>

// A capture layer that answers what the test sets: `answer` gives the reply
// or throws the failure. While `held`, every capture waits for release(), as
// a user still picking a region does.
class FakeRegionCapture : public QObject, public RegionCapture
{
    Q_OBJECT

public:
    std::function<QVariant()> answer = [] { return QVariant(); };
    bool held = false;
    int calls = 0;

    void release() { emit released(); }

    QCoro::Task<QVariant> captureRegion() override
    {
        ++calls;
        if (held) co_await qCoro(this, &FakeRegionCapture::released);
        co_return answer();
    }

signals:
    void released();
};
