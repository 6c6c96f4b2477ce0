# websocket: C++ files with target_sources(brevant_client PRIVATE ...), QML files with list(APPEND brevant_qml_files ...).
target_sources(brevant_client PRIVATE
    core/utils/websocket/websocket_timings.h
    core/utils/websocket/websocket_error.h
    core/utils/websocket/lock_error.h
    core/utils/websocket/simple_lock.cpp core/utils/websocket/simple_lock.h
    core/utils/websocket/websocket_channel.cpp core/utils/websocket/websocket_channel.h
    core/utils/websocket/qt_websocket_channel.cpp core/utils/websocket/qt_websocket_channel.h
    core/utils/websocket/websocket_url.cpp core/utils/websocket/websocket_url.h
    core/utils/websocket/websocket_connection_config.h
    core/utils/websocket/websocket_connection.cpp core/utils/websocket/websocket_connection.h
    core/utils/websocket/websocket_heartbeat.cpp core/utils/websocket/websocket_heartbeat.h
    core/utils/websocket/websocket_reconnect.cpp core/utils/websocket/websocket_reconnect.h
    core/utils/websocket/websocket_connection_quality.cpp core/utils/websocket/websocket_connection_quality.h
    core/utils/websocket/websocket_message_queue.cpp core/utils/websocket/websocket_message_queue.h
    core/utils/websocket/connectivity_source.cpp core/utils/websocket/connectivity_source.h
    core/utils/websocket/qt_connectivity_source.cpp core/utils/websocket/qt_connectivity_source.h
    core/utils/websocket/network_info.cpp core/utils/websocket/network_info.h
    core/utils/websocket/websocket_network_monitor.cpp core/utils/websocket/websocket_network_monitor.h
    core/utils/websocket/websocket_stream_controller.cpp core/utils/websocket/websocket_stream_controller.h
    core/utils/websocket/websocket_stream_manager.cpp core/utils/websocket/websocket_stream_manager.h
)

# The WebSocket service and the splitting of glued JSON objects it shares with the router.
target_sources(brevant_client PRIVATE
    core/utils/websocket/json_object_splitter.cpp core/utils/websocket/json_object_splitter.h
    core/utils/websocket/websocket_service_timings.h
    core/utils/websocket/websocket_service.cpp core/utils/websocket/websocket_service.h
)
