brevant_add_test(tst_auth_manager SOURCES tst_auth_manager.cpp LABELS integration)
brevant_add_test(tst_user_service SOURCES tst_user_service.cpp LABELS integration)

# Client configuration.
brevant_add_test(tst_client_config_service SOURCES tst_client_config_service.cpp LABELS integration)

# The inbound message router, and the communication facade over it and the transport.
brevant_add_test(tst_unified_message_router SOURCES tst_unified_message_router.cpp LABELS unit)
brevant_add_test(tst_communication_service SOURCES tst_communication_service.cpp LABELS integration)

# The tray icon, hiding on close and the orderly exit; the launcher badge.
brevant_add_test(tst_tray_service SOURCES tst_tray_service.cpp LABELS unit)
brevant_add_test(tst_app_badge_service SOURCES tst_app_badge_service.cpp LABELS integration)

# The file cache and its download queue.
brevant_add_test(tst_file_cache SOURCES tst_file_cache.cpp LABELS unit)
brevant_add_test(tst_file_download SOURCES tst_file_download.cpp LABELS integration)

# Audio playback, media durations and the ringer state (libmpv plays without a sound device).
brevant_add_test(tst_audio_service SOURCES tst_audio_service.cpp LABELS integration)
brevant_add_test(tst_media_service SOURCES tst_media_service.cpp LABELS integration)
brevant_add_test(tst_device_silent_service SOURCES tst_device_silent_service.cpp LABELS unit)

# Image and video thumbnails and their upload (GStreamer frames, fake server).
brevant_add_test(tst_thumbnail_service SOURCES tst_thumbnail_service.cpp LABELS integration)

# The push service this platform lacks, and where the communication facade calls it.
brevant_add_test(tst_jpush_service SOURCES tst_jpush_service.cpp LABELS unit)

# Saving media through the save-as dialog and opening cached files (fake
# server, fake dialog, the desktop's default applications stood in for).
brevant_add_test(tst_media_save_service SOURCES tst_media_save_service.cpp LABELS integration)
brevant_add_test(tst_file_opener SOURCES tst_file_opener.cpp LABELS integration)

# A picture from the clipboard for a paste, and the desktop's file pickers.
brevant_add_test(tst_clipboard_service SOURCES tst_clipboard_service.cpp LABELS unit)
brevant_add_test(tst_file_picker_service SOURCES tst_file_picker_service.cpp LABELS unit)

# Message and call-invitation alerts: the switches, the shown-toast record and the toasts' contents.
brevant_add_test(tst_message_notification_service SOURCES tst_message_notification_service.cpp LABELS unit)

# Read reports: collecting seen rows, their ranges, the flush order and the change of user (fake server).
brevant_add_test(tst_read_message_store SOURCES tst_read_message_store.cpp LABELS integration)

# Region screenshots: the answers of the capture layer as results, one capture at a time.
brevant_add_test(tst_screenshot_service SOURCES tst_screenshot_service.cpp LABELS unit)
# The desktop portal's capture tool against a fake portal on a private bus, and the fallback to the in-app picker.
brevant_add_test(tst_screenshot_portal SOURCES tst_screenshot_portal.cpp LABELS integration)
# The in-app region picker on a real X screen: dragging, choosing, the keyboard.
brevant_add_test(tst_screenshot_picker SOURCES tst_screenshot_picker.cpp LABELS gui)
brevant_add_test(tst_region_picker_controller SOURCES tst_region_picker_controller.cpp LABELS unit)

# The system picture-in-picture bridge: unsupported here, silent, broadcast to every listener.
brevant_add_test(tst_system_pip SOURCES tst_system_pip.cpp LABELS unit)
# The call tones: recording players, and the shipped tones once under libmpv
# without a sound device.
brevant_add_test(tst_call_sound_service SOURCES tst_call_sound_service.cpp LABELS unit)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tst_call_sound_service.cpp PROPERTIES
    COMPILE_DEFINITIONS "BREVANT_SOURCE_ASSETS=\"$<PATH:RELATIVE_PATH,${CMAKE_SOURCE_DIR}/assets,$<TARGET_FILE_DIR:tests_core_services>>\"")
