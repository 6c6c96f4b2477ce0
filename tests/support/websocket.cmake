# The fake server's WebSocket side: target_sources(brevant_test_support PRIVATE ...)
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/fake_websocket_channel.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_websocket_channel.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_websocket_callbacks.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_websocket_callbacks.h
)
# Sockets of signed-in sessions that record what the server pushes to them.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/pushed_socket.cpp ${CMAKE_CURRENT_LIST_DIR}/pushed_socket.h
)
