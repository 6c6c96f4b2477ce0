# The fake Brevant server's core: HTTP on 127.0.0.1 with the encrypted
# envelope, sessions, the WebSocket endpoint, the account paths, the client
# configuration, the office counts, the chat lists, chat messages and events
# over the WebSocket, the contact lists, files served with ranges and faults,
# the upload paths (tickets by digest, multipart forms read from spooled
# bodies, files stored where the file routes serve them), and a cloud drive
# per user that uploads can go into. The
# test support library builds on it, and so does the demo server (demo/),
# which is why it is defined whether or not the tests are built.
add_library(brevant_fake_server STATIC
    ${CMAKE_CURRENT_LIST_DIR}/server_crypto.cpp ${CMAKE_CURRENT_LIST_DIR}/server_crypto.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_brevant_server.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_brevant_server.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_http_connection.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_http_connection.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_request.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_request.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_response.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_response.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_session.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_user_routes.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_user_routes.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_client_config_routes.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_client_config_routes.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_websocket_endpoint.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_websocket_endpoint.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_office_routes.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_office_routes.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_chat_model.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_chat_model.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_chat_routes.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_chat_routes.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_contact_routes.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_contact_routes.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_server_frames.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_server_frames.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_message_exchange.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_message_exchange.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_conversation_pushes.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_conversation_pushes.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_file_routes.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_file_routes.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_mixed_conversation.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_mixed_conversation.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_multipart.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_multipart.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_upload_routes.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_upload_routes.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_cloud_drive_routes.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_cloud_drive_routes.h
)
set_target_properties(brevant_fake_server PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${BREVANT_UNITY_BATCH})
target_include_directories(brevant_fake_server PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(brevant_fake_server PUBLIC brevant_client Qt6::Core Qt6::Gui Qt6::Network Qt6::WebSockets OpenSSL::Crypto)
include(${CMAKE_CURRENT_LIST_DIR}/call_peer.cmake)
