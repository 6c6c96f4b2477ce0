#include "geo/webview/geo_web_view_windows.h"

void registerGeoWebViewWindows()
{
    // A Linux process has no Windows web-view host, so there is nothing to install.
}
