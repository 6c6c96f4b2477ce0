# The far end of the call media tests on plain webrtcbin, linked to GStreamer
# directly; only the tests that place media calls link it.
add_library(brevant_webrtc_test_peer STATIC
    ${CMAKE_CURRENT_LIST_DIR}/webrtc_test_peer.cpp ${CMAKE_CURRENT_LIST_DIR}/webrtc_test_peer.h)
brevant_test_compile_flags(brevant_webrtc_test_peer)
target_include_directories(brevant_webrtc_test_peer PUBLIC ${CMAKE_CURRENT_LIST_DIR})
# GStreamer privately: its -pthread must not reach the tests' shared precompiled header.
target_link_libraries(brevant_webrtc_test_peer PUBLIC brevant_client Qt6::Core
    PRIVATE PkgConfig::GST PkgConfig::GST_WEBRTC)
# The forwarding unit's media behind the fake conference endpoint: a test
# peer per member, scripted members' tracks offered on subscription.
target_sources(brevant_webrtc_test_peer PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/fake_sfu_media.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_sfu_media.h)
target_link_libraries(brevant_webrtc_test_peer PUBLIC brevant_test_support)
