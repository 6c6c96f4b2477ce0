
# Theme.
brevant_add_test(tst_app_theme SOURCES tst_app_theme.cpp)
brevant_add_test(tst_theme_extensions SOURCES tst_theme_extensions.cpp)

# Snack-bar queue and bottom sheets.
brevant_add_test(tst_snack_bar_queue SOURCES tst_snack_bar_queue.cpp LABELS unit)
brevant_add_test(tst_bottom_sheet SOURCES tst_bottom_sheet.cpp LABELS unit)
