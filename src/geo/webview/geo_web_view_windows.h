#pragma once

// Installs the Windows web-view host as the map kit's web-view host factory
// when this process has one. Called once at start-up.
void registerGeoWebViewWindows();
