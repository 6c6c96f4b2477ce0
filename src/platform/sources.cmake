target_sources(brevant_client PRIVATE
    platform/secure_store.cpp platform/secure_store.h
    platform/keychain_secure_store.cpp platform/keychain_secure_store.h
)
# The desktop's light or dark preference.
target_sources(brevant_client PRIVATE
    platform/platform_brightness.h
    platform/portal_platform_brightness.cpp platform/portal_platform_brightness.h
)
# The desktop shell: the main window, the tray icon, termination requests and the launcher badge.
target_sources(brevant_client PRIVATE
    platform/platform_error.h
    platform/window_manager.h
    platform/qt_window_manager.cpp platform/qt_window_manager.h
    platform/window_channel_frame.cpp platform/window_channel_frame.h
    platform/local_window_channel.cpp platform/local_window_channel.h
    platform/system_tray.h
    platform/qt_system_tray.cpp platform/qt_system_tray.h
    platform/lifecycle_channel.cpp platform/lifecycle_channel.h
    platform/signal_lifecycle_channel.cpp platform/signal_lifecycle_channel.h
    platform/launcher_badge.cpp platform/launcher_badge.h
    platform/unity_launcher_badge.cpp platform/unity_launcher_badge.h
)

# Showing a file in the desktop's file manager.
target_sources(brevant_client PRIVATE
    platform/file_revealer.h
    platform/freedesktop_file_revealer.cpp platform/freedesktop_file_revealer.h
)

# Media playback over libmpv, voice recording over GStreamer, the ringer mode.
target_sources(brevant_client PRIVATE
    platform/mpv_library.cpp platform/mpv_library.h
    platform/mpv_player.cpp platform/mpv_player.h
    platform/mpv_video_item.cpp platform/mpv_video_item.h
    platform/screen_saver_inhibitor.cpp platform/screen_saver_inhibitor.h
    platform/video_playback_guard.cpp platform/video_playback_guard.h
    platform/platform_voice_recorder.h
    platform/gst_voice_recorder.cpp platform/gst_voice_recorder.h
    platform/ringer_mode.cpp platform/ringer_mode.h
)
# The video output view draws through libmpv's OpenGL renderer into a Qt Quick framebuffer.
find_package(Qt6 6.4 REQUIRED COMPONENTS OpenGL)
target_link_libraries(brevant_client PUBLIC Qt6::OpenGL)
# libmpv's and GStreamer's headers stay in these files: kept out of the
# unity batches and the precompiled header, where their C macros would reach
# every other source. Neither is linked: the first player opens libmpv, and
# the first recording or video thumbnail GStreamer (QLibrary); only their
# headers are needed here.
set_source_files_properties(platform/mpv_library.cpp platform/mpv_player.cpp platform/mpv_video_item.cpp
    TARGET_DIRECTORY brevant_client PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON INCLUDE_DIRECTORIES "${MPV_INCLUDE_DIRS}")
set_source_files_properties(platform/gst_voice_recorder.cpp platform/gst_runtime.cpp platform/gst_video_frame_grabber.cpp
    TARGET_DIRECTORY brevant_client PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
    INCLUDE_DIRECTORIES "${GST_INCLUDE_DIRS};${GST_APP_INCLUDE_DIRS};${GST_VIDEO_INCLUDE_DIRS}")

# Video frames for thumbnails over GStreamer; GStreamer's one-time start.
target_sources(brevant_client PRIVATE
    platform/gst_runtime.cpp platform/gst_runtime.h
    platform/video_frame_grabber.h
    platform/gst_video_frame_grabber.cpp platform/gst_video_frame_grabber.h
)

# The machine's network interfaces and TCP connects with a time limit, for the LAN scan.
target_sources(brevant_client PRIVATE
    platform/network_interface_source.h
    platform/qt_network_interface_source.cpp platform/qt_network_interface_source.h
)

# The desktop's dialog for choosing a file to open.
target_sources(brevant_client PRIVATE
    platform/open_file_dialog.h
    platform/qt_open_file_dialog.cpp platform/qt_open_file_dialog.h
)

# Camera and microphone permissions.
target_sources(brevant_client PRIVATE
    platform/permission_service.cpp platform/permission_service.h
    platform/linux_permission_service.cpp platform/linux_permission_service.h
)

# The desktop's dialog for choosing where to save a file.
target_sources(brevant_client PRIVATE
    platform/save_file_dialog.h
    platform/qt_save_file_dialog.cpp platform/qt_save_file_dialog.h
)

# Desktop notifications over org.freedesktop.Notifications.
target_sources(brevant_client PRIVATE
    platform/desktop_notifier.h
    platform/freedesktop_desktop_notifier.cpp platform/freedesktop_desktop_notifier.h
)

# Region screenshots: the desktop portal's capture tool, or the client's own
# region picker over a grab of the screen.
target_sources(brevant_client PRIVATE
    platform/region_capture.cpp platform/region_capture.h
    platform/portal_request.cpp platform/portal_request.h
    platform/portal_region_capture.cpp platform/portal_region_capture.h
    platform/region_picker_controller.cpp platform/region_picker_controller.h
    platform/picker_region_capture.cpp platform/picker_region_capture.h
    platform/desktop_region_capture.cpp platform/desktop_region_capture.h
)
list(APPEND brevant_qml_files
    platform/RegionPickerWindow.qml
)
# The audio session a call asks for (category, speaker or earpiece, focus);
# the desktop only keeps it.
target_sources(brevant_client PRIVATE
    platform/audio_session.cpp platform/audio_session.h
    platform/desktop_audio_session.cpp platform/desktop_audio_session.h
)

# Handing a short text to another application: the mail composer.
target_sources(brevant_client PRIVATE
    platform/text_share_sheet.h
    platform/mailto_text_share_sheet.cpp platform/mailto_text_share_sheet.h
)

# The QR scanner's camera: the system's camera or a stand-in picture, and the
# scanner that reads codes from its frames.
target_sources(brevant_client PRIVATE
    platform/camera_frame_source.cpp platform/camera_frame_source.h
    platform/picture_frame_source.cpp platform/picture_frame_source.h
    platform/qt_camera_frame_source.cpp platform/qt_camera_frame_source.h
    platform/qr_frame_scanner.cpp platform/qr_frame_scanner.h
)
