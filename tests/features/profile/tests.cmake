# The server configuration page.
brevant_add_test(tst_server_config_page SOURCES tst_server_config_page.cpp LABELS integration)
