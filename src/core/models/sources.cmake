# Shared JSON models, and the message previews built from them.
target_sources(brevant_client PRIVATE
    core/models/iso_date_time.cpp core/models/iso_date_time.h
    core/models/model_parse_error.cpp core/models/model_parse_error.h
    core/models/json_record.cpp core/models/json_record.h
    core/models/model_json.cpp core/models/model_json.h
    core/models/user_settings.cpp core/models/user_settings.h
    core/models/device_model.cpp core/models/device_model.h
    core/models/user_model.cpp core/models/user_model.h
    core/models/message_model.cpp core/models/message_model.h
    core/models/message_content.cpp core/models/message_content.h
    core/models/message_page_reader.cpp core/models/message_page_reader.h
    core/models/conversation_notice.cpp core/models/conversation_notice.h
    core/models/conversation_info.cpp core/models/conversation_info.h
    core/models/conversation_model.cpp core/models/conversation_model.h
    core/models/contact_model.cpp core/models/contact_model.h
    core/models/contact_request_model.cpp core/models/contact_request_model.h
    core/models/cloud_file_type.cpp core/models/cloud_file_type.h
    core/models/cloud_file_model.cpp core/models/cloud_file_model.h
    core/models/announcement_model.cpp core/models/announcement_model.h
)
target_sources(brevant_client PRIVATE
    core/utils/message_preview.cpp core/utils/message_preview.h
    core/constants/notification_texts.cpp core/constants/notification_texts.h
)

# Client configuration records.
target_sources(brevant_client PRIVATE
    core/models/watermark_config.cpp core/models/watermark_config.h
    core/models/client_config.cpp core/models/client_config.h
)

# Cache categories and file records.
target_sources(brevant_client PRIVATE
    core/models/cache_file_type.cpp core/models/cache_file_type.h
    core/models/cache_file_extension_info.cpp core/models/cache_file_extension_info.h
    core/models/mfile.cpp core/models/mfile.h
    core/models/cache_file_model.cpp core/models/cache_file_model.h
    core/models/cache_sort_field.cpp core/models/cache_sort_field.h
    core/models/download_status.cpp core/models/download_status.h
    core/models/download_task.cpp core/models/download_task.h
)
