brevant_add_test(tst_keychain_secure_store SOURCES tst_keychain_secure_store.cpp LABELS integration)
# The desktop's light or dark preference, against a fake portal on a private bus.
brevant_add_test(tst_portal_platform_brightness SOURCES tst_portal_platform_brightness.cpp LABELS integration)

# The desktop shell's layers: the main window, the tray icon, termination requests.
brevant_add_test(tst_qt_window_manager SOURCES tst_qt_window_manager.cpp LABELS unit)
brevant_add_test(tst_qt_system_tray SOURCES tst_qt_system_tray.cpp LABELS unit)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tst_qt_system_tray.cpp PROPERTIES
    COMPILE_DEFINITIONS "BREVANT_SOURCE_ASSETS=\"$<PATH:RELATIVE_PATH,${CMAKE_SOURCE_DIR}/assets,$<TARGET_FILE_DIR:tests_platform>>\"")
brevant_add_test(tst_signal_lifecycle_channel SOURCES tst_signal_lifecycle_channel.cpp LABELS unit)

# The save-as dialog over QFileDialog.
brevant_add_test(tst_qt_save_file_dialog SOURCES tst_qt_save_file_dialog.cpp LABELS unit)

# Showing a file in the file manager, against a fake FileManager1 on a private bus.
brevant_add_test(tst_freedesktop_file_revealer SOURCES tst_freedesktop_file_revealer.cpp LABELS integration)

# The libmpv player: libmpv starts with the first operation, not with the player.
brevant_add_test(tst_mpv_player SOURCES tst_mpv_player.cpp LABELS unit)

# Video frames for thumbnails over GStreamer, from WebM files made with gst-launch-1.0.
brevant_add_test(tst_gst_video_frame_grabber SOURCES tst_gst_video_frame_grabber.cpp LABELS integration)

# The open-file dialog over QFileDialog.
brevant_add_test(tst_qt_open_file_dialog SOURCES tst_qt_open_file_dialog.cpp LABELS unit)

# Message toasts over org.freedesktop.Notifications, against a fake notification service on a private bus.
brevant_add_test(tst_freedesktop_desktop_notifier SOURCES tst_freedesktop_desktop_notifier.cpp LABELS integration)

# The window layer's events and queries over real X windows: minimising, restoring, focus.
brevant_add_test(tst_qt_window_events SOURCES tst_qt_window_events.cpp LABELS gui)
# The fake window the chat store's tests drive.
brevant_add_test(tst_fake_window_manager SOURCES tst_fake_window_manager.cpp LABELS unit)

# The video output view offscreen (software path): the test pattern drawn, the
# screen saver held off against a fake ScreenSaver, pauses on the window's background states.
brevant_add_test(tst_mpv_video_item SOURCES tst_mpv_video_item.cpp LABELS integration)
# The video output view's OpenGL path and the window's real minimise and focus events, under X.
brevant_add_test(tst_mpv_video_item_gl SOURCES tst_mpv_video_item_gl.cpp LABELS gui)

# The QR scanner's camera layer: the source a machine gets, the stand-in's frames, each frame layout read back, detections.
brevant_add_test(tst_qr_frame_scanner SOURCES tst_qr_frame_scanner.cpp LABELS unit)
