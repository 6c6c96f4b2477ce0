brevant_add_test(tst_keychain_secure_store SOURCES tst_keychain_secure_store.cpp LABELS integration)
# The desktop's light or dark preference, against a fake portal on a private bus.
brevant_add_test(tst_portal_platform_brightness SOURCES tst_portal_platform_brightness.cpp LABELS integration)
