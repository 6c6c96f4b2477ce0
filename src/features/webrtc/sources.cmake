# features/webrtc: C++ files with target_sources(brevant_client PRIVATE ...), QML files with qt_target_qml_sources(brevant_client QML_FILES ...).
# The app-wide call state (what sign-out ends and clears) and the media
# engine's local user.
target_sources(brevant_client PRIVATE
    features/webrtc/call_state_provider.cpp features/webrtc/call_state_provider.h
    features/webrtc/webrtc_service.cpp features/webrtc/webrtc_service.h
    features/webrtc/ice_server_config.cpp features/webrtc/ice_server_config.h
    features/webrtc/signaling_service.cpp features/webrtc/signaling_service.h
)

# Call signals as they travel over the main WebSocket.
target_sources(brevant_client PRIVATE
    features/webrtc/signal_type.cpp features/webrtc/signal_type.h
    features/webrtc/signal_message.cpp features/webrtc/signal_message.h
)

# The call session and its vocabulary, the conference room, and the plain
# call views the app-wide call layer shows.
target_sources(brevant_client PRIVATE
    features/webrtc/call_session.cpp features/webrtc/call_session.h
    features/webrtc/room_info.h
    features/webrtc/call_texts.cpp features/webrtc/call_texts.h
)
qt_target_qml_sources(brevant_client QML_FILES
    features/webrtc/CallActionButton.qml
    features/webrtc/IncomingCallDialog.qml
    features/webrtc/CallingScreen.qml
    features/webrtc/ConferenceScreen.qml
    features/webrtc/FloatingCallWidget.qml
)
