# Tests of features/media_preview: brevant_add_test(...)
brevant_add_test(tst_media_preview_window_arguments SOURCES tst_media_preview_window_arguments.cpp LABELS unit)
# The start-up check, the child window in this process driven over its channel (requests, closes, the socket's rights), its theme.
brevant_add_test(tst_media_preview_window SOURCES tst_media_preview_window.cpp LABELS unit)
# The gallery's playback controls, music record and file card: texts, the slider and its release, record sizes.
brevant_add_test(tst_media_controls SOURCES tst_media_controls.cpp LABELS unit)
# The video view's controls: auto-hide, taps, the gallery's updates and the cover.
brevant_add_test(tst_video_preview_state SOURCES tst_video_preview_state.cpp LABELS unit)
# The video, music and file views in test scenes under X: controls, the thumb's label, the record, the card, their accessible names.
brevant_add_test(tst_media_preview_views SOURCES tst_media_preview_views.cpp LABELS gui)
# A cloud file turned into the content map the gallery reads.
brevant_add_test(tst_media_preview_adapter SOURCES tst_media_preview_adapter.cpp LABELS unit)
# The position throttle's windows on a stepped clock.
brevant_add_test(tst_stream_throttle SOURCES tst_stream_throttle.cpp LABELS unit)
# The built client as a media-preview child window under X: the gallery alone, its channel for other processes, closes that keep it; a screenshot.
brevant_add_test(tst_media_preview_child_process SOURCES tst_media_preview_child_process.cpp LABELS gui integration)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tst_media_preview_child_process.cpp PROPERTIES
    COMPILE_DEFINITIONS "BREVANT_EXECUTABLE=\"$<PATH:RELATIVE_PATH,$<TARGET_FILE:brevant>,$<TARGET_FILE_DIR:tests_features_media_preview>>\"")
add_dependencies(tests_features_media_preview brevant)
