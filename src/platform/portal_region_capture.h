#pragma once

#include "platform/region_capture.h"

#include <QDBusConnection>

// The region screenshot of the freedesktop desktop portal: the desktop's own
// interactive capture tool, where the user picks the region. A picked region
// is answered as "send" with the file the portal wrote.
class PortalRegionCapture : public RegionCapture
{
public:
    static constexpr auto kPath = "/org/freedesktop/portal/desktop";
    static constexpr auto kInterface = "org.freedesktop.portal.Screenshot";

    // Over the session bus; tests pass a private bus.
    PortalRegionCapture();
    explicit PortalRegionCapture(const QDBusConnection &bus);

    // The portal answers on the bus and offers screenshots (starting it when
    // the bus can). Never throws.
    QCoro::Task<bool> isAvailable();

    QCoro::Task<QVariant> captureRegion() override;

private:
    QDBusConnection m_bus;
};
