# features/cloud_drive: C++ files with target_sources(brevant_client PRIVATE ...), QML files with qt_target_qml_sources(brevant_client QML_FILES ...).
# The cloud drive tab of the home page.
qt_target_qml_sources(brevant_client QML_FILES
    features/cloud_drive/CloudDrivePage.qml
)

# Transfer records and the upload queue.
target_sources(brevant_client PRIVATE
    features/cloud_drive/transfer_provider.cpp
    features/cloud_drive/transfer_provider.h
    features/cloud_drive/transfer_status.cpp
    features/cloud_drive/transfer_status.h
    features/cloud_drive/transfer_task_list_model.cpp
    features/cloud_drive/transfer_task_list_model.h
    features/cloud_drive/transfer_task_model.cpp
    features/cloud_drive/transfer_task_model.h
    features/cloud_drive/transfer_type.cpp
    features/cloud_drive/transfer_type.h
    features/cloud_drive/upload_folder_scan.cpp
    features/cloud_drive/upload_folder_scan.h
)
