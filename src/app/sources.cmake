# app: C++ files with target_sources(brevant_client PRIVATE ...), QML files with list(APPEND brevant_qml_files ...).
# The executable's main.cpp is built apart (src/CMakeLists.txt); the root view and its layers live in the library.

# The call layer: what it draws for the call state, and its view.
target_sources(brevant_client PRIVATE
    app/call_overlay_controller.cpp app/call_overlay_controller.h
)
list(APPEND brevant_qml_files
    app/GlobalCallOverlay.qml
    app/FloatingCallArea.qml
)
# The root view: the app-wide providers, the shape of the window, taps that end text input.
target_sources(brevant_client PRIVATE
    app/app_root.cpp app/app_root.h
    app/tap_unfocus_filter.cpp app/tap_unfocus_filter.h
)
# The watermark over the whole window.
target_sources(brevant_client PRIVATE
    app/watermark_layer.cpp app/watermark_layer.h
)
list(APPEND brevant_qml_files
    app/GlobalWatermark.qml
)
# Start-up: the order of the process's first steps, the cache folder, the locale.
target_sources(brevant_client PRIVATE
    app/app_startup.cpp app/app_startup.h
    app/app_locale.cpp app/app_locale.h
    app/startup_trace.cpp app/startup_trace.h
)
# The accessibility bus a client on a D-Bus session of its own is given.
target_sources(brevant_client PRIVATE
    app/accessibility_bus_relay.cpp app/accessibility_bus_relay.h
)
# The home page: its tabs and layouts, and the session start and refresh behind it.
target_sources(brevant_client PRIVATE
    app/home_page_manager.cpp app/home_page_manager.h
    app/home_page_controller.cpp app/home_page_controller.h
    app/call_media_warm_up.cpp app/call_media_warm_up.h
)
# GStreamer's headers stay in the warm-up's own file (see platform/sources.cmake).
set_source_files_properties(app/call_media_warm_up.cpp
    TARGET_DIRECTORY brevant_client PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
    INCLUDE_DIRECTORIES "${GST_INCLUDE_DIRS};${GST_APP_INCLUDE_DIRS};${GST_VIDEO_INCLUDE_DIRS}")
list(APPEND brevant_qml_files
    app/HomePage.qml
    app/TabBarBlur.qml
)
