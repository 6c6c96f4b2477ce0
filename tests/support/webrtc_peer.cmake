# The far end of the call media tests on plain webrtcbin and the scripted
# call peer (call_peer.cmake); the tests that place media calls name it.
add_library(brevant_webrtc_test_peer INTERFACE)
target_link_libraries(brevant_webrtc_test_peer INTERFACE brevant_call_peer)
