# Tests of features/chat/widgets/message_types: brevant_add_test(...)
# The message menu card's tile widths, rows and place.
brevant_add_test(tst_message_menu_layout SOURCES tst_message_menu_layout.cpp LABELS unit)
# The text message's cut, links and rich text, and the address a link opens.
brevant_add_test(tst_text_message_spans SOURCES tst_text_message_spans.cpp LABELS unit)
# The text message view in a real window under Xvfb: its menu card, the hovered text, the cut.
brevant_add_test(tst_text_message_widget SOURCES tst_text_message_widget.cpp LABELS gui)
