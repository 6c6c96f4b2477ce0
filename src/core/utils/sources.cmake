target_sources(brevant_client PRIVATE
    core/utils/clock.cpp core/utils/clock.h
    core/utils/logger.cpp core/utils/logger.h
    core/utils/date_time_formatting.cpp core/utils/date_time_formatting.h
    core/utils/conversation_ids.cpp core/utils/conversation_ids.h
    core/utils/image_bytes.cpp core/utils/image_bytes.h
    core/utils/string_extension.cpp core/utils/string_extension.h
    core/utils/task_timeout.h
    core/utils/json_text.cpp core/utils/json_text.h
    core/utils/text_error.h
    core/utils/error_text.cpp core/utils/error_text.h
    core/utils/shared_result.h
    core/utils/start_and_wait.h
)
# Letter groups of names (pinyin initials of Chinese names).
target_sources(brevant_client PRIVATE
    core/utils/pinyin_initial.cpp core/utils/pinyin_initial.h
)
target_sources(brevant_client PRIVATE
    core/utils/storage_service.cpp core/utils/storage_service.h
)
target_sources(brevant_client PRIVATE
    core/utils/device_service.cpp core/utils/device_service.h
    core/utils/cache_envelope.cpp core/utils/cache_envelope.h
)

# Paths of the file cache; work for the thread pool.
target_sources(brevant_client PRIVATE
    core/utils/cache_path.cpp core/utils/cache_path.h
    core/utils/background_task.h
)

# The process's private temporary folder.
target_sources(brevant_client PRIVATE
    core/utils/temp_directory.cpp core/utils/temp_directory.h
)

# MD5 digests of byte arrays and of files read piece by piece.
target_sources(brevant_client PRIVATE
    core/utils/md5_digest.cpp core/utils/md5_digest.h
)

# Application lifecycle states as observers hear them.
target_sources(brevant_client PRIVATE
    core/utils/app_lifecycle_state.cpp core/utils/app_lifecycle_state.h
)

# The signed-in guard of pages.
target_sources(brevant_client PRIVATE
    core/utils/check_login_status.cpp core/utils/check_login_status.h
    core/utils/login_status_check.cpp core/utils/login_status_check.h
)

# Servers on the local network.
target_sources(brevant_client PRIVATE
    core/utils/network_scanner.cpp core/utils/network_scanner.h
)

# The application's QR codes: reading their texts, finding them in pictures
# (ZXing) and acting on them.
target_sources(brevant_client PRIVATE
    core/utils/qr_code_type.h
    core/utils/qr_code_result_extension.cpp core/utils/qr_code_result_extension.h
    core/utils/qr_image_decoder.cpp core/utils/qr_image_decoder.h
    core/utils/qr_code_service.cpp core/utils/qr_code_service.h
)
target_link_libraries(brevant_client PRIVATE ZXing::ZXing)

# Camera and microphone requests that explain themselves first.
target_sources(brevant_client PRIVATE
    core/utils/permission_manager.cpp core/utils/permission_manager.h
)
