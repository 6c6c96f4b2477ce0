brevant_add_test(tst_main_window SOURCES tst_main_window.cpp LABELS gui)

# The built client under X: started with no server configured, it ends with
# exit code 0 through its orderly exit on SIGTERM.
brevant_add_test(tst_brevant_process SOURCES tst_brevant_process.cpp LABELS gui integration)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tst_brevant_process.cpp PROPERTIES
    COMPILE_DEFINITIONS "BREVANT_EXECUTABLE=\"$<PATH:RELATIVE_PATH,$<TARGET_FILE:brevant>,$<TARGET_FILE_DIR:tests_app>>\"")
add_dependencies(tests_app brevant)

# The call layer: what it draws for the call state, and its view.
brevant_add_test(tst_call_overlay_controller SOURCES tst_call_overlay_controller.cpp LABELS unit)
brevant_add_test(tst_global_call_overlay SOURCES tst_global_call_overlay.cpp LABELS unit)
# Between the full call views and the floating window through the call layer.
brevant_add_test(tst_call_overlay_floating SOURCES tst_call_overlay_floating.cpp LABELS unit)

# Start-up: the order of the first steps, the cache folders, the locale; the
# root view's layers.
brevant_add_test(tst_app_startup SOURCES tst_app_startup.cpp LABELS unit)
brevant_add_test(tst_app_locale SOURCES tst_app_locale.cpp LABELS unit)
# The desktop's accessibility bus offered on a private session bus, as Qt looks for it.
brevant_add_test(tst_accessibility_bus_relay SOURCES tst_accessibility_bus_relay.cpp LABELS integration)
brevant_add_test(tst_watermark_layer SOURCES tst_watermark_layer.cpp LABELS integration)
brevant_add_test(tst_tap_unfocus_filter SOURCES tst_tap_unfocus_filter.cpp LABELS gui)
brevant_add_test(tst_root_view SOURCES tst_root_view.cpp LABELS gui integration)

# The session start and refresh behind the home page, over the fake server's
# HTTP and WebSocket.
brevant_add_test(tst_home_page_manager SOURCES tst_home_page_manager.cpp LABELS gui integration)
# GStreamer started on a worker ahead of the call engine.
brevant_add_test(tst_call_media_warm_up SOURCES tst_call_media_warm_up.cpp LABELS unit)

# The home page: its layouts, tabs and badges, and the returns to the foreground.
brevant_add_test(tst_home_page SOURCES tst_home_page.cpp LABELS gui integration)
