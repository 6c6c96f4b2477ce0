# services: C++ files with target_sources(brevant_client PRIVATE ...), QML files with list(APPEND brevant_qml_files ...).
# Expired sessions and the user-info cache.
target_sources(brevant_client PRIVATE
    core/services/auth_manager.cpp core/services/auth_manager.h
    core/services/user_service.cpp core/services/user_service.h
)

# Client configuration.
target_sources(brevant_client PRIVATE
    core/services/client_config_service.cpp core/services/client_config_service.h
)

# The communication facade and the message alerts (what sign-in and sign-out reach of them).
target_sources(brevant_client PRIVATE
    core/services/communication_service.cpp core/services/communication_service.h
    core/services/message_notification_service.cpp core/services/message_notification_service.h
)

# The collector of seen messages and their read reports.
target_sources(brevant_client PRIVATE
    core/services/read_message_store.cpp core/services/read_message_store.h
)

# The inbound message router.
target_sources(brevant_client PRIVATE
    core/services/unified_message_router.cpp core/services/unified_message_router.h
)

# The tray icon, hiding the window on close, the orderly exit and the launcher badge.
target_sources(brevant_client PRIVATE
    core/services/tray_service.cpp core/services/tray_service.h
    core/services/app_badge_service.cpp core/services/app_badge_service.h
)

# The file cache and its download queue.
target_sources(brevant_client PRIVATE
    core/services/download_task_stream.h
    core/services/file_manager.cpp core/services/file_manager.h
    core/services/file_manager_download.cpp
)

# Audio playback, media durations, voice recording and the ringer state.
target_sources(brevant_client PRIVATE
    core/services/audio_service.cpp core/services/audio_service.h
    core/services/media_service.cpp core/services/media_service.h
    core/services/device_silent_service.cpp core/services/device_silent_service.h
)

# Image and video thumbnails and their upload.
target_sources(brevant_client PRIVATE
    core/services/thumbnail_service.cpp core/services/thumbnail_service.h
)

# The push service, which this platform does not have: its operations only log.
target_sources(brevant_client PRIVATE
    core/services/jpush_service.cpp core/services/jpush_service.h
    core/services/jpush_payload.cpp core/services/jpush_payload.h
)

# Saving media to a place the user picks, and opening cached files.
target_sources(brevant_client PRIVATE
    core/services/media_save_service.cpp core/services/media_save_service.h
    core/services/file_opener.cpp core/services/file_opener.h
)

# A picture from the clipboard for a paste, and the desktop's file pickers.
target_sources(brevant_client PRIVATE
    core/services/clipboard_image_text.cpp core/services/clipboard_image_text.h
    core/services/clipboard_service.cpp core/services/clipboard_service.h
    core/services/file_picker_service.cpp core/services/file_picker_service.h
)

# Region screenshots for the chat screen.
target_sources(brevant_client PRIVATE
    core/services/screenshot_service.cpp core/services/screenshot_service.h
)

# The bridge to a system picture-in-picture window for the gallery's videos.
target_sources(brevant_client PRIVATE
    core/services/system_pip.cpp core/services/system_pip.h core/services/system_pip_event.h
)

# The call tones (ring and end).
target_sources(brevant_client PRIVATE
    core/services/call_sound_service.cpp core/services/call_sound_service.h
)
