# features/media_preview: C++ files with target_sources(brevant_client PRIVATE ...), QML files with qt_target_qml_sources(brevant_client QML_FILES ...).
# The start-up check for a media-preview child window, and its window.
target_sources(brevant_client PRIVATE
    features/media_preview/media_preview_window_arguments.cpp features/media_preview/media_preview_window_arguments.h
    features/media_preview/media_preview_window.cpp features/media_preview/media_preview_window.h
)
qt_target_qml_sources(brevant_client QML_FILES
    features/media_preview/MediaPreviewPlaceholder.qml
)
