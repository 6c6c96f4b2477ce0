# Tests of features/chat/widgets: brevant_add_test(...)
# A message's file actions against the fake server: download into the cache, save as, the clipboard with files,
# opening, clearing the cached copy, the file a drag out carries, and a bubble gone meanwhile.
brevant_add_test(tst_message_file_actions SOURCES tst_message_file_actions.cpp LABELS integration)
# The full-screen message viewer: the Markdown of each kind and its styles, and the page under Xvfb.
brevant_add_test(tst_fullscreen_message_viewer SOURCES tst_fullscreen_message_viewer.cpp LABELS gui integration)
# Dragging a message's file out of its bubble in a real X window: fetched first, then dropped as its file URL.
brevant_add_test(tst_message_drag_out SOURCES tst_message_drag_out.cpp LABELS gui integration)
# What a bubble hands each content view: kinds, defaults, another user's keys, recall notices, the gallery, places
# and notes.
brevant_add_test(tst_message_content_dispatch SOURCES tst_message_content_dispatch.cpp LABELS integration)
# The quote card: sender, file name, extension and size tables, and in a real window the preview of each kind, the
# card's taps, the pending quote's close button, no Layout in it or in the message cards, and screenshots of every kind.
brevant_add_test(tst_message_quote_cell SOURCES tst_message_quote_cell.cpp LABELS gui integration)
# The quote card's file against the fake server: taps while checking, a failed download, one re-check per change of
# the cache counter.
brevant_add_test(tst_message_quote_file_preview SOURCES tst_message_quote_file_preview.cpp LABELS integration)
# The read state beside own bubbles and the read receipts dialog against the fake server: the label by chat and
# count, pages as the list scrolls, a refused page and its retry, one request at a time, screenshots.
brevant_add_test(tst_message_read_receipts SOURCES tst_message_read_receipts.cpp LABELS gui integration)
