# Tests of features/media_preview: brevant_add_test(...)
brevant_add_test(tst_media_preview_window_arguments SOURCES tst_media_preview_window_arguments.cpp LABELS unit)
brevant_add_test(tst_media_preview_window SOURCES tst_media_preview_window.cpp LABELS unit)
