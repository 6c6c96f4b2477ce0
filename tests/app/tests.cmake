brevant_add_test(tst_main_window SOURCES tst_main_window.cpp LABELS gui)
