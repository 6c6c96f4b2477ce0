# The far end of the call media tests on plain webrtcbin, the scripted call
# peer (call_peer.cmake) and the caller fixture over a loopback engine; the
# tests that place media calls name it.
add_library(brevant_webrtc_test_peer STATIC
    ${CMAKE_CURRENT_LIST_DIR}/caller_call_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/caller_call_fixture.h)
brevant_test_compile_flags(brevant_webrtc_test_peer)
target_link_libraries(brevant_webrtc_test_peer PUBLIC brevant_call_peer brevant_test_support)
# GStreamer privately: its -pthread must not reach the tests' shared precompiled header.
target_link_libraries(brevant_webrtc_test_peer PRIVATE PkgConfig::GST PkgConfig::GST_WEBRTC)

# A conference screen's state fed from an engine in a conference.
target_sources(brevant_webrtc_test_peer PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/conference_screen_feed.cpp ${CMAKE_CURRENT_LIST_DIR}/conference_screen_feed.h)
