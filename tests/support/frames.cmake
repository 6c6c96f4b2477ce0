# The fake server's server-to-client frames: target_sources(brevant_test_support PRIVATE ...)
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/fake_server_frames.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_server_frames.h
)
