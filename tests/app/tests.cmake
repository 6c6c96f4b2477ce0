brevant_add_test(tst_main_window SOURCES tst_main_window.cpp LABELS gui)

# The built client under X: started with no server configured, it ends with
# exit code 0 through its orderly exit on SIGTERM. It looks for the client's
# window with plain xcb calls.
find_library(BREVANT_XCB_LIBRARY xcb REQUIRED)
brevant_add_test(tst_brevant_process SOURCES tst_brevant_process.cpp LABELS gui integration LIBS ${BREVANT_XCB_LIBRARY})
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tst_brevant_process.cpp PROPERTIES
    COMPILE_DEFINITIONS "BREVANT_EXECUTABLE=\"$<TARGET_FILE:brevant>\"")
add_dependencies(tests_app brevant)

# The call layer: what it draws for the call state, and its view.
brevant_add_test(tst_call_overlay_controller SOURCES tst_call_overlay_controller.cpp LABELS unit)
brevant_add_test(tst_global_call_overlay SOURCES tst_global_call_overlay.cpp LABELS unit)
