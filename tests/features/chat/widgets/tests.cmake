# Tests of features/chat/widgets: brevant_add_test(...)
# A message's file actions against the fake server: download into the cache, save as, the clipboard with files,
# opening, clearing the cached copy, the file a drag out carries, and a bubble gone meanwhile.
brevant_add_test(tst_message_file_actions SOURCES tst_message_file_actions.cpp LABELS integration)
# The full-screen message viewer: the Markdown of each kind and its styles, and the page under Xvfb.
brevant_add_test(tst_fullscreen_message_viewer SOURCES tst_fullscreen_message_viewer.cpp LABELS gui integration)
# Dragging a message's file out of its bubble in a real X window: fetched first, then dropped as its file URL.
# Alone on the X server: the drop lands on whatever window lies under the pointer, another test's too.
brevant_add_test(tst_message_drag_out SOURCES tst_message_drag_out.cpp LABELS gui integration)
set_tests_properties(tst_message_drag_out PROPERTIES RUN_SERIAL TRUE)
# What a bubble hands each content view: kinds, defaults, another user's keys, recall notices, the gallery, places
# and notes.
brevant_add_test(tst_message_content_dispatch SOURCES tst_message_content_dispatch.cpp LABELS integration)
