# Shared fixtures: fakes of platform layers, log and clock control, and the
# fake Brevant server that speaks the real wire protocol on 127.0.0.1.
add_library(brevant_test_support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/log_capture.cpp ${CMAKE_CURRENT_LIST_DIR}/log_capture.h
    ${CMAKE_CURRENT_LIST_DIR}/scoped_clock.cpp ${CMAKE_CURRENT_LIST_DIR}/scoped_clock.h
    ${CMAKE_CURRENT_LIST_DIR}/run_task.h ${CMAKE_CURRENT_LIST_DIR}/coarse_timer.h
    ${CMAKE_CURRENT_LIST_DIR}/model_signal_recorder.h ${CMAKE_CURRENT_LIST_DIR}/route_close_recorder.h
    ${CMAKE_CURRENT_LIST_DIR}/private_bus.cpp ${CMAKE_CURRENT_LIST_DIR}/private_bus.h
    ${CMAKE_CURRENT_LIST_DIR}/blackhole_listener.cpp ${CMAKE_CURRENT_LIST_DIR}/blackhole_listener.h
    ${CMAKE_CURRENT_LIST_DIR}/qml_scene.cpp ${CMAKE_CURRENT_LIST_DIR}/qml_scene.h
    ${CMAKE_CURRENT_LIST_DIR}/test_registry.cpp ${CMAKE_CURRENT_LIST_DIR}/test_registry.h
    ${CMAKE_CURRENT_LIST_DIR}/test_wait.cpp ${CMAKE_CURRENT_LIST_DIR}/test_wait.h
)
brevant_test_compile_flags(brevant_test_support)
set_target_properties(brevant_test_support PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${BREVANT_UNITY_BATCH})
target_include_directories(brevant_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_precompile_headers(brevant_test_support PRIVATE <precompiled_test.h>)
target_link_libraries(brevant_test_support PUBLIC brevant_call_fixtures brevant_fake_server brevant_client Qt6::Core Qt6::Network Qt6::WebSockets Qt6::Test QCoro6::Core OpenSSL::Crypto)

# The refresh rate of the tests' X servers (tests/support/run_with_x), where
# the X libraries' headers are installed; without it the servers keep Xvfb's
# own mode.
pkg_check_modules(BREVANT_XRANDR IMPORTED_TARGET xrandr x11)
if(BREVANT_XRANDR_FOUND)
    add_executable(brevant_x_screen_rate ${CMAKE_CURRENT_LIST_DIR}/x_screen_rate.cpp)
    target_link_libraries(brevant_x_screen_rate PRIVATE PkgConfig::BREVANT_XRANDR)
endif()

brevant_add_test(tst_fake_brevant_server SOURCES tst_fake_brevant_server.cpp LABELS integration)
brevant_add_test(tst_fake_message_exchange SOURCES tst_fake_message_exchange.cpp LABELS integration)
brevant_add_test(tst_fake_chat_groups SOURCES tst_fake_chat_groups.cpp LABELS integration)
brevant_add_test(tst_fake_chat_pushes SOURCES tst_fake_chat_pushes.cpp LABELS integration)
brevant_add_test(tst_fake_cloud_drive SOURCES tst_fake_cloud_drive.cpp LABELS integration)

# Fixtures of later areas, each listed by its own file.
include(${CMAKE_CURRENT_LIST_DIR}/websocket.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/session.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/client_config.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/webrtc_peer.cmake)

# Fakes of the desktop shell: window, tray icon, lifecycle requests, launcher badge.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/platform_call_log.cpp ${CMAKE_CURRENT_LIST_DIR}/platform_call_log.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_system_tray.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_system_tray.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_window_manager.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_window_manager.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_lifecycle_channel.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_launcher_badge.h
)

# A fake file revealer.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/fake_file_revealer.h
)

include(${CMAKE_CURRENT_LIST_DIR}/media.cmake)

# Call sessions, a call state that tests drive, and items found by their
# accessible names.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/call_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/call_fixture.h
)
include(${CMAKE_CURRENT_LIST_DIR}/calls.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/office.cmake)

# The built client as a separate process on the test's X display (found with plain xcb calls).
find_library(BREVANT_XCB_LIBRARY xcb REQUIRED)
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/client_process.cpp ${CMAKE_CURRENT_LIST_DIR}/client_process.h
)

# What assistive technology sees: a desktop session with an accessibility
# bus, and a client of that bus (AT-SPI over D-Bus).
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/atspi_desktop.cpp ${CMAKE_CURRENT_LIST_DIR}/atspi_desktop.h
    ${CMAKE_CURRENT_LIST_DIR}/atspi_client.cpp ${CMAKE_CURRENT_LIST_DIR}/atspi_client.h
)
target_link_libraries(brevant_test_support PUBLIC ${BREVANT_XCB_LIBRARY} Qt6::Gui)

# A signed-in session over the fake server's upload paths.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/upload_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/upload_fixture.h
)

# For benchmarks: the fake server on a thread of its own, the process's memory figures.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/server_thread.cpp ${CMAKE_CURRENT_LIST_DIR}/server_thread.h
    ${CMAKE_CURRENT_LIST_DIR}/generated_conversation_server.h
    ${CMAKE_CURRENT_LIST_DIR}/signed_in_client.h
    ${CMAKE_CURRENT_LIST_DIR}/percentile.h ${CMAKE_CURRENT_LIST_DIR}/generated_contacts.h
    ${CMAKE_CURRENT_LIST_DIR}/process_memory.cpp ${CMAKE_CURRENT_LIST_DIR}/process_memory.h
)

# Pixel checks on grabbed windows; preferences kept out of the user's file.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/pixel_checks.cpp ${CMAKE_CURRENT_LIST_DIR}/pixel_checks.h
    ${CMAKE_CURRENT_LIST_DIR}/test_settings.cpp ${CMAKE_CURRENT_LIST_DIR}/test_settings.h
)
# Paths the build gives tests relative to the test executables' folder.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/build_paths.cpp ${CMAKE_CURRENT_LIST_DIR}/build_paths.h
)

# A window with the root navigator and a wide page's detail panel.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/navigator_scene.cpp ${CMAKE_CURRENT_LIST_DIR}/navigator_scene.h
)

# The LAN scan's network: fake interface lists over real loopback connects,
# and ports on 127.0.0.x that answer HTTP or stay silent.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/fake_network_interfaces.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_network_interfaces.h
    ${CMAKE_CURRENT_LIST_DIR}/loopback_port.cpp ${CMAKE_CURRENT_LIST_DIR}/loopback_port.h
)

# Every snack bar a window shows, in order.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/snack_bar_recorder.cpp ${CMAKE_CURRENT_LIST_DIR}/snack_bar_recorder.h
)

# A signed-in session as the home page finds it: the providers over the fake
# server and a window whose root navigator shows the home page.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/home_session_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/home_session_fixture.h
)

# Items of a QML scene found by object name through the visual tree, and
# what assistive technology reads in a window.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/quick_item_lookup.cpp ${CMAKE_CURRENT_LIST_DIR}/quick_item_lookup.h
)

# The open-file dialog, answered by the test, and QR codes drawn as pictures.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/fake_open_file_dialog.h
    ${CMAKE_CURRENT_LIST_DIR}/qr_pictures.cpp ${CMAKE_CURRENT_LIST_DIR}/qr_pictures.h
)
target_link_libraries(brevant_test_support PUBLIC ZXing::ZXing)

# The system's camera and microphone permissions as a test scripts them.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/fake_permission_service.h
)
# The call state with a call engine that records what it is asked.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/recording_call_state_provider.h
)
# Saving and opening files: a fake save-as dialog, the desktop's default
# applications stood in for, and a session with a file cache and a view.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/fake_save_file_dialog.h
    ${CMAKE_CURRENT_LIST_DIR}/desktop_open_recorder.cpp ${CMAKE_CURRENT_LIST_DIR}/desktop_open_recorder.h
    ${CMAKE_CURRENT_LIST_DIR}/file_saving_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/file_saving_fixture.h
)

# Desktop notifications and the message sound as a test sees them.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/fake_desktop_notifier.h
    ${CMAKE_CURRENT_LIST_DIR}/recording_message_sound.h
)

# The screen-capture layer as a test answers it.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/fake_region_capture.h
)

# Writes the chat store fuzz target's seeds from the fake server's frames and
# records (run by hand; the seeds are committed under tests/fuzz/chat_store/corpus).
add_executable(brevant_chat_store_seeds ${CMAKE_CURRENT_LIST_DIR}/chat_store_seeds.cpp)
brevant_test_compile_flags(brevant_chat_store_seeds)
target_link_libraries(brevant_chat_store_seeds PRIVATE brevant_test_support)
