# geo/webview: C++ files with target_sources(brevant_client PRIVATE ...), QML files with list(APPEND brevant_qml_files ...).
# The map kit's web-view hosts.
target_sources(brevant_client PRIVATE
    geo/webview/geo_web_view_windows.cpp geo/webview/geo_web_view_windows.h
)
