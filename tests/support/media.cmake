# Sound fixtures for the playback and recording tests.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/sound_files.cpp ${CMAKE_CURRENT_LIST_DIR}/sound_files.h
)

# Video fixtures for the thumbnail tests; the gst-launch-1.0 runner both use.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/gst_launch.cpp ${CMAKE_CURRENT_LIST_DIR}/gst_launch.h
    ${CMAKE_CURRENT_LIST_DIR}/video_files.cpp ${CMAKE_CURRENT_LIST_DIR}/video_files.h
)

# Pictures to send, thumbnail and decode.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/media_pictures.cpp ${CMAKE_CURRENT_LIST_DIR}/media_pictures.h
)
