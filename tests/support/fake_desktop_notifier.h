#pragma once

#include "platform/desktop_notifier.h"
#include "platform/platform_error.h"

#include <QList>
#include <QStringList>

// A notifier that keeps the toasts it is asked to show; its set-up and its
// toasts fail as the test says.
class FakeDesktopNotifier : public DesktopNotifier
{
public:
    // When set, every shown toast also appends "toast" here, beside other fakes' entries.
    QStringList *events = nullptr;
    QList<DesktopToast> toasts;
    int initializations = 0;
    // So many initialize() calls fail, as without a notification service.
    int failingInitializations = 0;
    bool refuseToasts = false;

    QCoro::Task<> initialize() override
    {
        ++initializations;
        if (failingInitializations > 0) {
            --failingInitializations;
            throw PlatformError(QStringLiteral("no notification service"));
        }
        co_return;
    }

    QCoro::Task<> show(DesktopToast toast) override
    {
        if (refuseToasts) throw PlatformError(QStringLiteral("toast refused"));
        if (events) events->append(QStringLiteral("toast"));
        toasts.append(std::move(toast));
        co_return;
    }

    void click(const QString &payload) { emit activated(payload); }
};
