# A signed-in call client, the relay of call signals, and the client fixtures
# those use. Every test links it through the test support library, and so does
# the demo server; hence it is defined whether or not the tests are built.
add_library(brevant_call_fixtures STATIC
    ${CMAKE_CURRENT_LIST_DIR}/memory_secure_store.cpp ${CMAKE_CURRENT_LIST_DIR}/memory_secure_store.h
    ${CMAKE_CURRENT_LIST_DIR}/failing_storage_service.cpp ${CMAKE_CURRENT_LIST_DIR}/failing_storage_service.h
    ${CMAKE_CURRENT_LIST_DIR}/websocket_session.cpp ${CMAKE_CURRENT_LIST_DIR}/websocket_session.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_connectivity.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_connectivity.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_call_relay.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_call_relay.h
    # The conference endpoint beside the main one (the forwarding unit's
    # signalling), whose rooms the relay follows.
    ${CMAKE_CURRENT_LIST_DIR}/fake_conference_endpoint.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_conference_endpoint.h
    ${CMAKE_CURRENT_LIST_DIR}/call_relay_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/call_relay_fixture.h
)
set_target_properties(brevant_call_fixtures PROPERTIES UNITY_BUILD OFF)
target_include_directories(brevant_call_fixtures PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(brevant_call_fixtures PUBLIC brevant_fake_server brevant_client Qt6::Core Qt6::Network
    Qt6::WebSockets Qt6::Test QCoro6::Core)

# A fake-server user who answers calls by a script (ScriptedCallPeer on plain
# webrtcbin). It links GStreamer, which every program that links it maps at
# its start: only the call tests and the demo server, whose one-to-one chat's
# contact answers calls, take it (a client test must not find GStreamer mapped).
add_library(brevant_call_peer STATIC
    ${CMAKE_CURRENT_LIST_DIR}/webrtc_test_peer.cpp ${CMAKE_CURRENT_LIST_DIR}/webrtc_test_peer.h
    ${CMAKE_CURRENT_LIST_DIR}/scripted_call_peer.cpp ${CMAKE_CURRENT_LIST_DIR}/scripted_call_peer.h
    # The forwarding unit's media behind the fake conference endpoint: a test
    # peer per member, scripted members' tracks offered on subscription (the
    # demo's group calls use it too).
    ${CMAKE_CURRENT_LIST_DIR}/fake_sfu_media.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_sfu_media.h
)
set_target_properties(brevant_call_peer PROPERTIES UNITY_BUILD OFF)
# GStreamer privately: its -pthread must not reach the tests' shared precompiled header.
target_link_libraries(brevant_call_peer PUBLIC brevant_call_fixtures PRIVATE PkgConfig::GST PkgConfig::GST_WEBRTC)
