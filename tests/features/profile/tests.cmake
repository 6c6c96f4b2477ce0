# The server configuration page.
brevant_add_test(tst_server_config_page SOURCES tst_server_config_page.cpp LABELS integration)
# The text editor page.
brevant_add_test(tst_edit_text_page SOURCES tst_edit_text_page.cpp LABELS integration)
