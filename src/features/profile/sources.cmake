# features/profile: C++ files with target_sources(brevant_client PRIVATE ...), QML files with qt_target_qml_sources(brevant_client QML_FILES ...).
# Documents bundled with the client (user agreement, privacy policy, disclaimer, about).
qt_target_qml_sources(brevant_client QML_FILES
    features/profile/MarkdownPage.qml
)
# The server configuration page.
qt_target_qml_sources(brevant_client QML_FILES
    features/profile/ServerConfigPage.qml
)

# The profile tab of the home page.
qt_target_qml_sources(brevant_client QML_FILES
    features/profile/ProfilePage.qml
)

# The text editor of the profile fields and other callers: its save step, its view.
target_sources(brevant_client PRIVATE
    features/profile/script_settlement.cpp features/profile/script_settlement.h
    features/profile/value_saved_callback.cpp features/profile/value_saved_callback.h
    features/profile/edit_text_page_controller.cpp features/profile/edit_text_page_controller.h
)
qt_target_qml_sources(brevant_client QML_FILES
    features/profile/EditTextPage.qml
)

# A user's avatar shown large.
qt_target_qml_sources(brevant_client QML_FILES
    features/profile/AvatarPreviewPage.qml
)
