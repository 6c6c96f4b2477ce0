# Tests of features/chat/widgets/media_preview: brevant_add_test(...)
# The zoomable picture off screen: its source, thumbnail first, failures, restarts, memory and disk cache.
brevant_add_test(tst_image_preview_widget SOURCES tst_image_preview_widget.cpp LABELS integration)
# Its zoom under X: double tap, wheel, gestures off, a pager and a slide container around it, screenshots.
brevant_add_test(tst_image_preview_gestures SOURCES tst_image_preview_gestures.cpp LABELS gui)
# The preview page as the chat opens it for a signed-in user: pictures in the zoomable view.
brevant_add_test(tst_media_preview_page SOURCES tst_media_preview_page.cpp LABELS integration)
# The gallery page's rules without a window: start, items, keys, settle, slide, controls, disposal.
brevant_add_test(tst_media_preview_controller SOURCES tst_media_preview_controller.cpp LABELS unit)
# The gallery as the chat opens it, under X: first item, keys, settle before decoding, slide to close, small windows, screenshots, assistive names.
brevant_add_test(tst_media_preview_gallery SOURCES tst_media_preview_gallery.cpp LABELS gui integration)
# The floating layer's stages without a window: the medium window's and bubble's places, the ways between them, keys, picture-in-picture.
brevant_add_test(tst_media_preview_stages SOURCES tst_media_preview_stages.cpp LABELS unit)
# The floating layer over a chat page, under X: medium window, the chat usable around it, drag, bubble, back; a gallery opened from a message on the chat screen, the keys back in its input in the bubble and after closing; screenshots.
brevant_add_test(tst_media_preview_floating SOURCES tst_media_preview_floating.cpp LABELS gui integration)
# The gallery's loads against the fake server: cache or stream by the threshold, the player per kind, overtaken loads, pausing, entering a system picture-in-picture window.
brevant_add_test(tst_media_preview_loading SOURCES tst_media_preview_loading.cpp LABELS integration TIMEOUT 180)
# The gallery's file actions over a chat page, under X: the popup layer and its keys, the detail texts, saving each kind; screenshots.
brevant_add_test(tst_media_preview_file_actions SOURCES tst_media_preview_file_actions.cpp LABELS gui integration)
# The way into the gallery: the user and index it hands on, one gallery on the root view's layer at a time, no items, no layer.
brevant_add_test(tst_media_preview_launcher SOURCES tst_media_preview_launcher.cpp LABELS gui integration)
