# features/webrtc: C++ files with target_sources(brevant_client PRIVATE ...), QML files with list(APPEND brevant_qml_files ...).
# The app-wide call state (what sign-out ends and clears) and the media
# engine's local user.
target_sources(brevant_client PRIVATE
    features/webrtc/call_state_provider.cpp features/webrtc/call_state_provider.h
    features/webrtc/call_state_provider_signals.cpp
    features/webrtc/call_state_provider_incoming.cpp
    features/webrtc/call_state_provider_group.cpp
    features/webrtc/webrtc_service.cpp features/webrtc/webrtc_service.h
    features/webrtc/webrtc_service_conference.cpp
    features/webrtc/webrtc_error.cpp features/webrtc/webrtc_error.h
    features/webrtc/call_pipeline.cpp features/webrtc/call_pipeline.h
    features/webrtc/ice_server_config.cpp features/webrtc/ice_server_config.h
    features/webrtc/signaling_service.cpp features/webrtc/signaling_service.h
    features/webrtc/call_timings.h
)

# Call signals as they travel over the main WebSocket.
target_sources(brevant_client PRIVATE
    features/webrtc/signal_type.cpp features/webrtc/signal_type.h
    features/webrtc/signal_message.cpp features/webrtc/signal_message.h
    features/webrtc/rtc_session_description.cpp features/webrtc/rtc_session_description.h
    features/webrtc/rtc_ice_candidate.cpp features/webrtc/rtc_ice_candidate.h
    features/webrtc/call_json.cpp features/webrtc/call_json.h
)

# Conference values: the room, its members, the members the forwarding unit
# reports, and the host's permission table.
target_sources(brevant_client PRIVATE
    features/webrtc/room_info.cpp features/webrtc/room_info.h
    features/webrtc/participant.cpp features/webrtc/participant.h
    features/webrtc/sfu_peer_info.cpp features/webrtc/sfu_peer_info.h
    features/webrtc/conference_permission.cpp features/webrtc/conference_permission.h
    features/webrtc/conference_permission_manager.cpp features/webrtc/conference_permission_manager.h
)

# The call session and its vocabulary, and the plain call views the app-wide
# call layer shows.
target_sources(brevant_client PRIVATE
    features/webrtc/call_session.cpp features/webrtc/call_session.h
    features/webrtc/call_texts.cpp features/webrtc/call_texts.h
)
# The floating call window's state and where it sits.
target_sources(brevant_client PRIVATE
    features/webrtc/floating_call_placement.cpp features/webrtc/floating_call_placement.h
    features/webrtc/floating_call_state.cpp features/webrtc/floating_call_state.h
)
list(APPEND brevant_qml_files
    features/webrtc/CallActionButton.qml
    features/webrtc/IncomingCallDialog.qml
    features/webrtc/CallingScreen.qml
    features/webrtc/ConferenceScreen.qml
    features/webrtc/FloatingCallWidget.qml
)

# The signalling channel of a conference to the selective forwarding unit.
target_sources(brevant_client PRIVATE
    features/webrtc/sfu_signaling_service.cpp features/webrtc/sfu_signaling_service.h
)
# Call media over GStreamer's webrtcbin: peer connections, the remote side's
# control channel, media streams and tracks, and the call monitors.
# GStreamer's headers stay in the files that call it, out of the unity
# batches (their C macros would reach every other source); GStreamer is
# loaded at run time, not linked.
target_sources(brevant_client PRIVATE
    features/webrtc/gst_webrtc_runtime.cpp features/webrtc/gst_webrtc_runtime.h
    features/webrtc/gst_webrtc_headers.h
    features/webrtc/gst_thread_bridge.cpp features/webrtc/gst_thread_bridge.h
    features/webrtc/media_stream_track.cpp features/webrtc/media_stream_track.h
    features/webrtc/media_stream.cpp features/webrtc/media_stream.h
    features/webrtc/peer_connection.cpp features/webrtc/peer_connection.h
    features/webrtc/data_channel.cpp features/webrtc/data_channel.h
    features/webrtc/peer_connection_manager.cpp features/webrtc/peer_connection_manager.h
    features/webrtc/data_channel_manager.cpp features/webrtc/data_channel_manager.h
    features/webrtc/data_channel_message.cpp features/webrtc/data_channel_message.h
    features/webrtc/quality_monitor_manager.cpp features/webrtc/quality_monitor_manager.h
    features/webrtc/adaptive_bitrate_manager.cpp features/webrtc/adaptive_bitrate_manager.h
    features/webrtc/performance_monitor.cpp features/webrtc/performance_monitor.h
)
# The local media of a call (microphone, camera, their sources and devices)
# and the renderer and view that show a call's video.
target_sources(brevant_client PRIVATE
    features/webrtc/media_source_factory.cpp features/webrtc/media_source_factory.h
    features/webrtc/media_stream_manager.cpp features/webrtc/media_stream_manager.h
    features/webrtc/video_renderer.cpp features/webrtc/video_renderer.h
)
# The conference screen: its grid rule and its state.
target_sources(brevant_client PRIVATE
    features/webrtc/conference_grid_layout.cpp features/webrtc/conference_grid_layout.h
    features/webrtc/conference_screen_state.cpp features/webrtc/conference_screen_state.h
)
list(APPEND brevant_qml_files
    features/webrtc/ConferenceAvatar.qml
    features/webrtc/ConferenceMediaBadge.qml
    features/webrtc/ConferenceParticipantsPanel.qml
    features/webrtc/ConferenceVoiceTile.qml
    features/webrtc/ConferenceTileBackground.qml
    features/webrtc/conference_icon_paths.js
)
list(APPEND brevant_qml_files
    features/webrtc/CallVideoView.qml
)
set_source_files_properties(features/webrtc/gst_webrtc_runtime.cpp features/webrtc/media_stream_track.cpp
    features/webrtc/call_pipeline.cpp
    features/webrtc/peer_connection.cpp features/webrtc/data_channel.cpp
    features/webrtc/media_source_factory.cpp features/webrtc/media_stream_manager.cpp
    TARGET_DIRECTORY brevant_client PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
    INCLUDE_DIRECTORIES "${GST_INCLUDE_DIRS};${GST_APP_INCLUDE_DIRS};${GST_VIDEO_INCLUDE_DIRS};${GST_WEBRTC_INCLUDE_DIRS}")

# The full-window call view's state, and the call records chats show.
target_sources(brevant_client PRIVATE
    features/webrtc/calling_screen_state.cpp features/webrtc/calling_screen_state.h
    features/webrtc/call_record_text.cpp features/webrtc/call_record_text.h
)
list(APPEND brevant_qml_files
    features/webrtc/CallPartyAvatar.qml
)
