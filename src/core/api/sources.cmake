# The REST client and one API class per server area.
target_sources(brevant_client PRIVATE
    core/api/http_request.cpp core/api/http_request.h
    core/api/http_response.cpp core/api/http_response.h
    core/api/http_error.cpp core/api/http_error.h
    core/api/multipart_form.cpp core/api/multipart_form.h
    core/api/request_watchdog.cpp core/api/request_watchdog.h
    core/api/http_client.cpp core/api/http_client.h
    core/api/api_service.cpp core/api/api_service.h
)
target_sources(brevant_client PRIVATE
    core/api/api_error.h
    core/api/api_reply.cpp core/api/api_reply.h
    core/api/ordered_json_object.cpp core/api/ordered_json_object.h
)
# Sign-in, account and user calls.
target_sources(brevant_client PRIVATE
    core/api/auth_api.cpp core/api/auth_api.h
    core/api/user_api.cpp core/api/user_api.h
)
# The file download client: plain requests, bodies streamed to the caller.
target_sources(brevant_client PRIVATE
    core/api/http_error_kind.cpp core/api/http_error_kind.h
    core/api/content_range.cpp core/api/content_range.h
    core/api/download_cancel_token.cpp core/api/download_cancel_token.h
    core/api/file_download_client.cpp core/api/file_download_client.h
)
# Uploads: the digest request and the multipart form.
target_sources(brevant_client PRIVATE
    core/api/upload_data.cpp core/api/upload_data.h
    core/api/file_api.cpp core/api/file_api.h
)
# The REST client's calls for pages written in QML.
target_sources(brevant_client PRIVATE
    core/api/api_service_qml.cpp core/api/api_service_qml.h
)
# The chat's conversation and message calls.
target_sources(brevant_client PRIVATE
    core/api/api_reply_list.h
    core/api/conversation_api.cpp core/api/conversation_api.h
    core/api/message_api.cpp core/api/message_api.h
    core/api/message_read_receipts.cpp core/api/message_read_receipts.h
    core/api/active_call_info.cpp core/api/active_call_info.h
    core/api/report_api.cpp core/api/report_api.h
)
# The contact area: the incremental contact list and friend requests.
target_sources(brevant_client PRIVATE
    core/api/contact_api.cpp core/api/contact_api.h
)
