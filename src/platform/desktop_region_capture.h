#pragma once

#include "platform/region_capture.h"

#include <memory>

class PortalRegionCapture;

// The desktop's region screenshot: the desktop portal's capture tool when
// the portal answers on the session bus (Wayland desktops, and X11 desktops
// that run one), otherwise the client's own region picker over a grab of
// the screen. Asked anew at every capture, since the portal may start later.
class DesktopRegionCapture : public RegionCapture
{
public:
    // The portal on the session bus; the picker saves through the desktop's save dialog.
    DesktopRegionCapture();
    DesktopRegionCapture(std::shared_ptr<PortalRegionCapture> portal, std::shared_ptr<RegionCapture> picker);
    ~DesktopRegionCapture() override;

    QCoro::Task<QVariant> captureRegion() override;

private:
    std::shared_ptr<PortalRegionCapture> m_portal;
    std::shared_ptr<RegionCapture> m_picker;
};
