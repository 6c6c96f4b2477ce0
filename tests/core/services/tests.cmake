brevant_add_test(tst_auth_manager SOURCES tst_auth_manager.cpp LABELS integration)
brevant_add_test(tst_user_service SOURCES tst_user_service.cpp LABELS integration)

# Client configuration.
brevant_add_test(tst_client_config_service SOURCES tst_client_config_service.cpp LABELS integration)

# The inbound message router.
brevant_add_test(tst_unified_message_router SOURCES tst_unified_message_router.cpp LABELS unit)

# Audio playback, media durations and the ringer state (libmpv plays without a sound device).
brevant_add_test(tst_audio_service SOURCES tst_audio_service.cpp LABELS integration)
brevant_add_test(tst_media_service SOURCES tst_media_service.cpp LABELS integration)
brevant_add_test(tst_device_silent_service SOURCES tst_device_silent_service.cpp LABELS unit)
