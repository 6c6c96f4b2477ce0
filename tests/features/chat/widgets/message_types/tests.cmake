# Tests of features/chat/widgets/message_types: brevant_add_test(...)
# The message menu card's tile widths, rows and place.
brevant_add_test(tst_message_menu_layout SOURCES tst_message_menu_layout.cpp LABELS unit)
