# Tests of features/chat/widgets/message_types: brevant_add_test(...)
# The message menu card's tile widths, rows and place.
brevant_add_test(tst_message_menu_layout SOURCES tst_message_menu_layout.cpp LABELS unit)
# The text message's cut, links and rich text, and the address a link opens.
brevant_add_test(tst_text_message_spans SOURCES tst_text_message_spans.cpp LABELS unit)
# The text message view in a real window under Xvfb: its menu card, the hovered text, the cut.
brevant_add_test(tst_text_message_widget SOURCES tst_text_message_widget.cpp LABELS gui)
# The file, music and voice views' texts: sizes, times, the extension table under the shown name, the state word.
brevant_add_test(tst_file_message_texts SOURCES tst_file_message_texts.cpp LABELS unit)
# The voice message's state over the real audio player without a sound device and generated WAV files.
brevant_add_test(tst_audio_message_controller SOURCES tst_audio_message_controller.cpp LABELS integration)
# The file message view against the fake server: the download's progress in the chat store, the other bubbles'
# re-check, reused rows, taps while checking or downloading, opening a cached file.
brevant_add_test(tst_file_message_widget SOURCES tst_file_message_widget.cpp LABELS integration)
# The file, voice and music views in a real window under Xvfb: own and others', idle and playing, and their names.
brevant_add_test(tst_file_message_views SOURCES tst_file_message_views.cpp LABELS gui)
# The image message's box: sources, size-cache keys, the fit into the row, recording a decoded size.
brevant_add_test(tst_image_message_sizes SOURCES tst_image_message_sizes.cpp LABELS unit)
# The video message's label, badge and taps.
brevant_add_test(tst_video_message_texts SOURCES tst_video_message_texts.cpp LABELS unit)
# The location, note and chat-record cards' texts.
brevant_add_test(tst_card_message_texts SOURCES tst_card_message_texts.cpp LABELS unit)
# The video message view against the fake server: a video being sent, another bubble's badge after a download,
# taps while checking or uploading, a reused row.
brevant_add_test(tst_video_message_widget SOURCES tst_video_message_widget.cpp LABELS integration)
# The image, video and card views in a real window under Xvfb: own and others', the pictures' boxes, their names.
brevant_add_test(tst_media_card_views SOURCES tst_media_card_views.cpp LABELS gui)
