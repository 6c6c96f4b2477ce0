brevant_add_test(tst_keychain_secure_store SOURCES tst_keychain_secure_store.cpp LABELS integration)
# The desktop's light or dark preference, against a fake portal on a private bus.
brevant_add_test(tst_portal_platform_brightness SOURCES tst_portal_platform_brightness.cpp LABELS integration)
# Showing a file in the file manager, against a fake FileManager1 on a private bus.
brevant_add_test(tst_freedesktop_file_revealer SOURCES tst_freedesktop_file_revealer.cpp LABELS integration)
