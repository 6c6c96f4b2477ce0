/*
 * Chooses between two capture back ends at each call: the portal is probed first, and the picker
 * runs only when the probe says no.
 */
#include "platform/desktop_region_capture.h"

#include "platform/picker_region_capture.h"
#include "platform/portal_region_capture.h"
#include "platform/qt_save_file_dialog.h"

DesktopRegionCapture::DesktopRegionCapture()
    : DesktopRegionCapture(std::make_shared<PortalRegionCapture>(),
                           std::make_shared<PickerRegionCapture>(std::make_shared<QtSaveFileDialog>()))
{
}

DesktopRegionCapture::DesktopRegionCapture(std::shared_ptr<PortalRegionCapture> portal,
                                           std::shared_ptr<RegionCapture> picker)
    : m_portal(std::move(portal))
    , m_picker(std::move(picker))
{
}

DesktopRegionCapture::~DesktopRegionCapture() = default;

QCoro::Task<QVariant> DesktopRegionCapture::captureRegion()
{
    // Held by the call, which may outlive this object while the user picks.
    const std::shared_ptr<PortalRegionCapture> portal = m_portal;
    const std::shared_ptr<RegionCapture> picker = m_picker;
    auto probe = portal->isAvailable();
    const bool portalAnswers = co_await probe;
    // Only the chosen back end is started. A portal capture that fails after a good probe does not
    // fall back to the picker; its outcome goes to the caller as it is.
    auto capture = portalAnswers ? portal->captureRegion() : picker->captureRegion();
    co_return co_await capture;
}
