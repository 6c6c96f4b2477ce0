# features/media_preview: C++ files with target_sources(brevant_client PRIVATE ...), QML files with list(APPEND brevant_qml_files ...).
# The start-up check for a media-preview child window, and its window.
target_sources(brevant_client PRIVATE
    features/media_preview/media_preview_window_arguments.cpp features/media_preview/media_preview_window_arguments.h
    features/media_preview/media_preview_window.cpp features/media_preview/media_preview_window.h
    features/media_preview/media_preview_window_app.cpp features/media_preview/media_preview_window_app.h
)
list(APPEND brevant_qml_files
    features/media_preview/MediaPreviewWindowRoot.qml
)

# The gallery's video, music and file views and their shared playback controls.
target_sources(brevant_client PRIVATE
    features/media_preview/media_preview_timings.h
    features/media_preview/media_controls_mixin.cpp features/media_preview/media_controls_mixin.h
    features/media_preview/video_preview_state.cpp features/media_preview/video_preview_state.h
    features/media_preview/music_preview_state.cpp features/media_preview/music_preview_state.h
    features/media_preview/file_preview_format.cpp features/media_preview/file_preview_format.h
    features/media_preview/stream_throttle.cpp features/media_preview/stream_throttle.h
)
list(APPEND brevant_qml_files
    features/media_preview/MediaControlsWidget.qml
    features/media_preview/MediaControlsLayer.qml
    features/media_preview/VideoPreviewWidget.qml
    features/media_preview/MusicPreviewWidget.qml
    features/media_preview/VinylRecord.qml
    features/media_preview/FilePreviewWidget.qml
)

# A cloud file read as the gallery reads a message's content.
target_sources(brevant_client PRIVATE
    features/media_preview/media_preview_adapter.cpp features/media_preview/media_preview_adapter.h
)
