# Tests of features/auth: brevant_add_test(...)
brevant_add_test(tst_saved_accounts SOURCES tst_saved_accounts.cpp LABELS unit)
brevant_add_test(tst_auth_provider SOURCES tst_auth_provider.cpp LABELS integration)
brevant_add_test(tst_sign_out SOURCES tst_sign_out.cpp LABELS integration)

# The splash and privacy consent pages in the root view.
brevant_add_test(tst_splash_page SOURCES tst_splash_page.cpp LABELS integration)
brevant_add_test(tst_privacy_consent_page SOURCES tst_privacy_consent_page.cpp LABELS integration)

# The sign-in and registration page: its field rules, and the page in the root view.
brevant_add_test(tst_auth_form_rules SOURCES tst_auth_form_rules.cpp LABELS unit)
brevant_add_test(tst_auth_page SOURCES tst_auth_page.cpp LABELS integration)

# The password reset and change pages: their form rules, and the pages over
# the fake server, driven through a helper the two share.
brevant_add_test(tst_password_form_rules SOURCES tst_password_form_rules.cpp LABELS unit)
brevant_add_test(tst_forgot_password_page SOURCES tst_forgot_password_page.cpp password_page_driver.cpp
                 password_page_driver.h LABELS integration)
brevant_add_test(tst_change_password_page SOURCES tst_change_password_page.cpp LABELS integration)
