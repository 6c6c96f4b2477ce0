# features/profile: C++ files with target_sources(brevant_client PRIVATE ...), QML files with list(APPEND brevant_qml_files ...).
# Documents bundled with the client (user agreement, privacy policy, disclaimer, about).
list(APPEND brevant_qml_files
    features/profile/MarkdownPage.qml
)
# The server configuration page.
list(APPEND brevant_qml_files
    features/profile/ServerConfigPage.qml
)

# The profile tab of the home page.
list(APPEND brevant_qml_files
    features/profile/ProfilePage.qml
)

# The text editor of the profile fields and other callers: its save step, its view.
target_sources(brevant_client PRIVATE
    features/profile/script_settlement.cpp features/profile/script_settlement.h
    features/profile/value_saved_callback.cpp features/profile/value_saved_callback.h
    features/profile/edit_text_page_controller.cpp features/profile/edit_text_page_controller.h
)
list(APPEND brevant_qml_files
    features/profile/EditTextPage.qml
)

# A user's avatar shown large.
list(APPEND brevant_qml_files
    features/profile/AvatarPreviewPage.qml
)
