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
