# Tests of features/chat/widgets/media_preview: brevant_add_test(...)
# The zoomable picture off screen: its source, thumbnail first, failures, restarts, memory and disk cache.
brevant_add_test(tst_image_preview_widget SOURCES tst_image_preview_widget.cpp LABELS integration)
