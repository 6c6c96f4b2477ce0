# Tests of features/webrtc: brevant_add_test(...)

# The call session, the call views' texts, and the call state.
brevant_add_test(tst_call_session SOURCES tst_call_session.cpp LABELS unit)
brevant_add_test(tst_call_texts SOURCES tst_call_texts.cpp LABELS unit)
# The floating call window: where it sits, and its state and view.
brevant_add_test(tst_floating_call_placement SOURCES tst_floating_call_placement.cpp LABELS unit)
brevant_add_test(tst_floating_call_state SOURCES tst_floating_call_state.cpp LABELS unit)
brevant_add_test(tst_floating_call_widget SOURCES tst_floating_call_widget.cpp LABELS gui)
# The floating window over a live video call with a scripted peer in a
# process of its own (loopback, private network namespace).
brevant_add_test(tst_floating_call_live SOURCES tst_floating_call_live.cpp LABELS gui NETNS
    TIMEOUT 300 LIBS brevant_webrtc_test_peer)
brevant_add_test(tst_call_state_provider SOURCES tst_call_state_provider.cpp LABELS unit)

# The user's call signalling over the inbound router, and the ICE servers calls use.
brevant_add_test(tst_signaling_service SOURCES tst_signaling_service.cpp LABELS unit)
# The conference room, its members and the host's permissions.
brevant_add_test(tst_conference_values SOURCES tst_conference_values.cpp LABELS unit)
# The signals as the fake server receives them, and two clients calling each
# other through its relay.
brevant_add_test(tst_signaling_sends SOURCES tst_signaling_sends.cpp LABELS integration)
brevant_add_test(tst_call_relay SOURCES tst_call_relay.cpp LABELS integration)
# The caller's call state machine over the relay, with an engine that only records.
brevant_add_test(tst_call_state_machine SOURCES tst_call_state_machine.cpp LABELS integration)
# The callee's side: invitations, answering, refusing, collisions, other devices.
brevant_add_test(tst_call_incoming SOURCES tst_call_incoming.cpp LABELS integration)
# Group calls: hosting, invitations, answering with the wait for another
# device, joining a running call, members, media states and hang-ups.
brevant_add_test(tst_call_group SOURCES tst_call_group.cpp LABELS integration)
# The fake server's side of group calls: the relay following the forwarding
# unit's rooms (joins announced, media states, the active call).
brevant_add_test(tst_group_call_relay SOURCES tst_group_call_relay.cpp LABELS integration)
# Whole group calls from the call state with its real engine, the fake
# forwarding unit playing the other members' media, over loopback in a
# private network namespace.
brevant_add_test(tst_group_call_end_to_end SOURCES tst_group_call_end_to_end.cpp LABELS integration NETNS
    TIMEOUT 240 LIBS brevant_webrtc_test_peer)
# The prompt of a call answered on another of the user's devices, above the call layer.
brevant_add_test(tst_call_other_device_prompt SOURCES tst_call_other_device_prompt.cpp LABELS gui)
# The conference signalling over its own socket, against the fake server's
# conference endpoint, and that endpoint playing the forwarding unit.
brevant_add_test(tst_sfu_signaling_connection SOURCES tst_sfu_signaling_connection.cpp LABELS integration)
brevant_add_test(tst_sfu_signaling_sends SOURCES tst_sfu_signaling_sends.cpp LABELS integration)
brevant_add_test(tst_sfu_signaling_receive SOURCES tst_sfu_signaling_receive.cpp LABELS integration)
brevant_add_test(tst_conference_endpoint SOURCES tst_conference_endpoint.cpp LABELS integration)
# The call monitors, the ICE servers webrtcbin gets, the control channel's messages.
brevant_add_test(tst_call_monitors SOURCES tst_call_monitors.cpp LABELS unit)
# Peer connections and the control channel against a peer on plain
# webrtcbin: real media over loopback, in a private network namespace.
brevant_add_test(tst_peer_connection_manager SOURCES tst_peer_connection_manager.cpp LABELS integration NETNS
    TIMEOUT 240 LIBS brevant_webrtc_test_peer)
# The local media of a call from test sources, with the system's permissions
# and audio session scripted.
brevant_add_test(tst_media_stream_manager SOURCES tst_media_stream_manager.cpp LABELS integration
    LIBS brevant_webrtc_test_peer)
# The local streams sent to a peer on plain webrtcbin over loopback, in a
# private network namespace: mute and camera switches at the far end.
brevant_add_test(tst_local_media_call SOURCES tst_local_media_call.cpp LABELS integration NETNS
    TIMEOUT 240 LIBS brevant_webrtc_test_peer)
# The video renderer fed by a camera stream from test sources, offscreen.
brevant_add_test(tst_video_renderer SOURCES tst_video_renderer.cpp LABELS integration
    LIBS brevant_webrtc_test_peer)
# The permission dialogs a call's media ask with, above the call screens.
brevant_add_test(tst_call_media_permission SOURCES tst_call_media_permission.cpp LABELS gui
    LIBS brevant_webrtc_test_peer)
# The media engine: configuration, errors, disposal, connection states, early
# candidates and remote media states, its one connection to a peer on plain
# webrtcbin over loopback in a private network namespace.
brevant_add_test(tst_webrtc_service SOURCES tst_webrtc_service.cpp LABELS integration NETNS
    TIMEOUT 240 LIBS brevant_webrtc_test_peer)
# One-to-one calls between two engines, and an engine against a peer on
# plain webrtcbin over "control", over loopback in a private network namespace.
brevant_add_test(tst_webrtc_call SOURCES tst_webrtc_call.cpp LABELS integration NETNS
    TIMEOUT 300 LIBS brevant_webrtc_test_peer)
# How long a vanished peer takes to show as a failed call (loopback, private
# network namespace).
brevant_add_test(bench_vanished_peer SOURCES bench_vanished_peer.cpp LABELS benchmark NETNS
    TIMEOUT 300 LIBS brevant_webrtc_test_peer)
# How long a failed call takes to be cleaned up, and the event loop meanwhile
# (a scripted peer that vanishes, loopback, private network namespace).
brevant_add_test(bench_failed_call_cleanup SOURCES bench_failed_call_cleanup.cpp LABELS benchmark NETNS
    TIMEOUT 300 LIBS brevant_webrtc_test_peer)
# Answering a scripted peer's call: acceptCall to the first remote video
# frame decoded, with the steps between (loopback, private network namespace).
brevant_add_test(bench_answer_first_frame SOURCES bench_answer_first_frame.cpp LABELS benchmark NETNS
    TIMEOUT 300 LIBS brevant_webrtc_test_peer)
# Placed and answered calls one after another in one client process: nothing left
# behind, threads and resident memory back to their level (loopback,
# private network namespace).
brevant_add_test(bench_call_soak SOURCES bench_call_soak.cpp LABELS benchmark NETNS
    TIMEOUT 600 LIBS brevant_webrtc_test_peer)
# The soak's client in a process of its own: the same executable run as
# "tests_features_webrtc soak_client_process", its session in the environment.
target_sources(tests_features_webrtc PRIVATE ${CMAKE_CURRENT_LIST_DIR}/soak_client_process.cpp)
# Whole one-to-one calls from the call state with its real engine to a
# scripted peer in a process of its own, over loopback in a private network
# namespace.
brevant_add_test(tst_call_end_to_end SOURCES tst_call_end_to_end.cpp LABELS integration NETNS
    TIMEOUT 400 LIBS brevant_webrtc_test_peer)
# The scripted peer's own process: the same executable run as
# "tests_features_webrtc scripted_call_peer_process", its script in the environment.
target_sources(tests_features_webrtc PRIVATE ${CMAKE_CURRENT_LIST_DIR}/scripted_call_peer_process.cpp)
# Whole group calls between clients in processes of their own (the same
# executable run as "tests_features_webrtc group_call_client_process"), the
# fake forwarding unit sending each member's media on to the others
# (loopback, private network namespace).
brevant_add_test(tst_group_call_processes SOURCES tst_group_call_processes.cpp LABELS integration NETNS
    TIMEOUT 300 LIBS brevant_webrtc_test_peer)
target_sources(tests_features_webrtc PRIVATE ${CMAKE_CURRENT_LIST_DIR}/group_call_client_process.cpp)
# The media engine in a conference against the fake conference endpoint
# driven by hand: start, exchanges with the forwarding unit, members, track
# subscriptions and leaving; loopback in a private network namespace.
brevant_add_test(tst_webrtc_conference SOURCES tst_webrtc_conference.cpp LABELS integration NETNS
    TIMEOUT 240 LIBS brevant_webrtc_test_peer)
# Conference media end to end: the engine against the fake forwarding unit's
# media, scripted members' test media decoded under their owners (loopback,
# private network namespace).
brevant_add_test(tst_conference_media SOURCES tst_conference_media.cpp LABELS integration NETNS
    TIMEOUT 240 LIBS brevant_webrtc_test_peer)
# How long endCall takes, and how long the UI loop stalls, once the
# forwarding unit vanished mid-conference (loopback, private network namespace).
brevant_add_test(bench_conference_unit_gone SOURCES bench_conference_unit_gone.cpp LABELS benchmark NETNS
    TIMEOUT 240 LIBS brevant_webrtc_test_peer)
# The calling screen: its status line, controls and their auto-hiding, the
# call errors it shows and its video renderers; against the call state (and,
# for errors, a recording engine behind the fake server's relay on 127.0.0.1).
brevant_add_test(tst_calling_screen SOURCES tst_calling_screen.cpp LABELS integration LIBS brevant_webrtc_test_peer)
# The incoming-call card in the call layer: who calls and how, as a screen
# reader announces it; accept once, reject after a failed accept; the pulse.
brevant_add_test(tst_incoming_call_dialog SOURCES tst_incoming_call_dialog.cpp LABELS unit)
# The call screens in a real window (Xvfb): a video call to a scripted peer
# in its own process with both pictures, its controls gone; a voice call and
# a ringing call. Saves screenshots; loopback in a private network namespace.
brevant_add_test(tst_call_screens_live SOURCES tst_call_screens_live.cpp LABELS gui integration NETNS
    TIMEOUT 240 LIBS brevant_webrtc_test_peer)
# The client's CPU through a 640×480 VP8 video call to a scripted peer in its
# own process, 30 s steady state by hand (5 s under ctest), with the calling screen shown and with no
# window (Xvfb; loopback in a private network namespace).
brevant_add_test(bench_calling_screen_cpu SOURCES bench_calling_screen_cpu.cpp LABELS benchmark gui NETNS
    TIMEOUT 300 LIBS brevant_webrtc_test_peer)
# The conference screen's grid rule, without a window.
brevant_add_test(tst_conference_grid_layout SOURCES tst_conference_grid_layout.cpp LABELS unit)
# The conference screen's state: host rule, controls timer, panel rows, and
# its renderers over streams with real tracks.
brevant_add_test(tst_conference_screen_state SOURCES tst_conference_screen_state.cpp LABELS unit)
# The conference screen in a window: controls, panel, voice tiles and the
# video grid as a screen reader and a pointer use them.
brevant_add_test(tst_conference_screen SOURCES tst_conference_screen.cpp LABELS gui)
# The conference screen over the media engine and the fake forwarding unit's
# scripted members: live pictures in the grid (loopback, private network
# namespace, under X).
brevant_add_test(tst_conference_screen_live SOURCES tst_conference_screen_live.cpp LABELS gui NETNS
    TIMEOUT 240 LIBS brevant_webrtc_test_peer)
# The engine's conference media against aiortc playing the forwarding unit
# (python3-aiortc run by /usr/bin/python3; skipped where it is missing):
# answers both ways, tracks under their owners, the engine's media decoded
# there, the leave before the connection closes (loopback, private network
# namespace).
brevant_add_test(tst_conference_aiortc SOURCES tst_conference_aiortc.cpp LABELS integration NETNS
    TIMEOUT 120 LIBS brevant_webrtc_test_peer)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tst_conference_aiortc.cpp PROPERTIES
    COMPILE_DEFINITIONS "BREVANT_AIORTC_SFU_SCRIPT=\"$<PATH:RELATIVE_PATH,${CMAKE_SOURCE_DIR}/tests/support/aiortc_sfu.py,$<TARGET_FILE_DIR:tests_features_webrtc>>\"")
# What a finished call's threads free as they end goes back to the system.
brevant_add_test(tst_call_heap_return SOURCES tst_call_heap_return.cpp LABELS unit)
