// x_screen_rate <hz>: gives the screen of the X server on $DISPLAY a display
// mode of its current size that refreshes <hz> times a second (run_with_x
// runs it on each test's own Xvfb).
//
// Xvfb's one mode carries no timings, so Qt takes its refresh rate to be 60
// Hz. Qt Quick's threaded render loop advances animations by one refresh
// interval per frame, and Xvfb has no vertical blank to wait for, so every
// animation is drawn frame by frame at that step as fast as the software
// renderer goes: at 30 Hz each one takes half the frames and ends in the same
// state.
//
// The mode is made, added and set in this one connection: a mode no output
// uses is dropped when the client that made it disconnects.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    const long rate = argc == 2 ? std::strtol(argv[1], nullptr, 10) : 0;
    if (rate < 1 || rate > 1000) {
        std::fprintf(stderr, "usage: x_screen_rate <refresh rate in Hz, 1 to 1000>\n");
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "x_screen_rate: cannot open the display\n");
        return 1;
    }
    int status = 1;
    XRRScreenResources *resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    XRRCrtcInfo *crtc = resources && resources->ncrtc > 0 ? XRRGetCrtcInfo(display, resources, resources->crtcs[0])
                                                          : nullptr;
    if (crtc && crtc->noutput > 0 && crtc->width > 0 && crtc->height > 0) {
        // Timings of an ordinary mode (blanking a fifth of the width and of
        // the height); the dot clock gives the rate. Qt reads the rate back
        // as dot clock / (total width x total height).
        XRRModeInfo mode{};
        char name[] = "brevant-test";
        mode.name = name;
        mode.nameLength = std::strlen(name);
        mode.width = crtc->width;
        mode.height = crtc->height;
        mode.hSyncStart = mode.width + mode.width / 20;
        mode.hSyncEnd = mode.hSyncStart + mode.width / 10;
        mode.hTotal = mode.width + mode.width / 5;
        mode.vSyncStart = mode.height + 1;
        mode.vSyncEnd = mode.vSyncStart + 3;
        mode.vTotal = mode.height + mode.height / 5;
        mode.dotClock = static_cast<unsigned long>(rate) * mode.hTotal * mode.vTotal;
        const RRMode id = XRRCreateMode(display, DefaultRootWindow(display), &mode);
        XRRAddOutputMode(display, crtc->outputs[0], id);
        if (XRRSetCrtcConfig(display, resources, resources->crtcs[0], CurrentTime, crtc->x, crtc->y, id,
                             crtc->rotation, crtc->outputs, crtc->noutput)
            == RRSetConfigSuccess)
            status = 0;
        else
            std::fprintf(stderr, "x_screen_rate: the server refused the mode\n");
    } else {
        std::fprintf(stderr, "x_screen_rate: the screen has no active output\n");
    }
    if (crtc) XRRFreeCrtcInfo(crtc);
    if (resources) XRRFreeScreenResources(resources);
    XCloseDisplay(display);
    return status;
}
