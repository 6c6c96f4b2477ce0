# The fake server's relay of call signals, and signed-in clients that place
# calls through it, and a record of what their signalling hears: target_sources(brevant_test_support PRIVATE ...)
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/signal_recorder.cpp ${CMAKE_CURRENT_LIST_DIR}/signal_recorder.h
)
# A media engine and call tones that only record what the call state asks of them.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/recording_call_engine.cpp ${CMAKE_CURRENT_LIST_DIR}/recording_call_engine.h
    ${CMAKE_CURRENT_LIST_DIR}/scripted_peer_process.cpp ${CMAKE_CURRENT_LIST_DIR}/scripted_peer_process.h
)
# The desktop's screen saver, registered on a private bus.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/fake_screen_saver.h
)
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/conference_session.cpp ${CMAKE_CURRENT_LIST_DIR}/conference_session.h
)
# The platform audio session as a test scripts it.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/fake_audio_session.h
)
# The forwarding unit played by aiortc in a python3 process of its own, behind
# the fake conference endpoint.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/aiortc_sfu_process.cpp ${CMAKE_CURRENT_LIST_DIR}/aiortc_sfu_process.h
)
