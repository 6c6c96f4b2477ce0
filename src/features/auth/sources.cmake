# features/auth: C++ files with target_sources(brevant_client PRIVATE ...), QML files with qt_target_qml_sources(brevant_client QML_FILES ...).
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
qt_target_qml_sources(brevant_client QML_FILES
    features/auth/SplashPage.qml
    features/auth/PrivacyConsentPage.qml
)
