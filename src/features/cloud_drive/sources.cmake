# features/cloud_drive: C++ files with target_sources(brevant_client PRIVATE ...), QML files with qt_target_qml_sources(brevant_client QML_FILES ...).
# The cloud drive tab of the home page.
qt_target_qml_sources(brevant_client QML_FILES
    features/cloud_drive/CloudDrivePage.qml
)
