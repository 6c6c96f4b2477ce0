# Sound fixtures for the playback and recording tests.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/sound_files.cpp ${CMAKE_CURRENT_LIST_DIR}/sound_files.h
)
