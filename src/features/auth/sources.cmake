# features/auth: C++ files with target_sources(brevant_client PRIVATE ...), QML files with list(APPEND brevant_qml_files ...).
# The signed-in state: sign-in, the start-up check, sign-outs and saved accounts.
target_sources(brevant_client PRIVATE
    features/auth/auth_provider.cpp features/auth/auth_provider_sign_out.cpp features/auth/auth_provider.h
    features/auth/saved_accounts.cpp features/auth/saved_accounts.h
)

# The splash and privacy consent pages.
target_sources(brevant_client PRIVATE
    features/auth/splash_page_controller.cpp features/auth/splash_page_controller.h
    features/auth/privacy_consent_controller.cpp features/auth/privacy_consent_controller.h
)
list(APPEND brevant_qml_files
    features/auth/SplashPage.qml
    features/auth/PrivacyConsentPage.qml
)

# The sign-in and registration page. Its download link opens the product's
# web site, a setting of the build.
set(BREVANT_WEBSITE_URL "https://brevant.example.com" CACHE STRING
    "The product's web site (http or https), opened by the sign-in page's download link")
# Written into a C++ string literal: backslashes and quotes are escaped.
string(REPLACE "\\" "\\\\" brevant_website_literal "${BREVANT_WEBSITE_URL}")
string(REPLACE "\"" "\\\"" brevant_website_literal "${brevant_website_literal}")
configure_file(features/auth/product_web_site.h.in ${CMAKE_CURRENT_BINARY_DIR}/generated/product_web_site.h @ONLY)
target_include_directories(brevant_client PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_sources(brevant_client PRIVATE
    features/auth/auth_form_rules.cpp features/auth/auth_form_rules.h
    features/auth/auth_page_controller.cpp features/auth/auth_page_controller.h
)
list(APPEND brevant_qml_files
    features/auth/AuthPage.qml
)

# The password reset and change pages and their form rules.
target_sources(brevant_client PRIVATE
    features/auth/password_form_rules.cpp features/auth/password_form_rules.h
    features/auth/password_page_controller.cpp features/auth/password_page_controller.h
    features/auth/forgot_password_page_controller.cpp features/auth/forgot_password_page_controller.h
    features/auth/change_password_page_controller.cpp features/auth/change_password_page_controller.h
)
list(APPEND brevant_qml_files
    features/auth/ForgotPasswordPage.qml
    features/auth/ChangePasswordPage.qml
)
