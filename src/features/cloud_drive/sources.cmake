# features/cloud_drive: C++ files with target_sources(brevant_client PRIVATE ...), QML files with list(APPEND brevant_qml_files ...).
# The cloud drive tab of the home page.
list(APPEND brevant_qml_files
    features/cloud_drive/CloudDrivePage.qml
    features/cloud_drive/CloudDriveSearchPage.qml
    features/cloud_drive/CloudFileIcon.qml features/cloud_drive/cloud_file_icon_paths.js
    features/cloud_drive/CloudIconButton.qml
    features/cloud_drive/CloudPictureCorners.qml
    features/cloud_drive/CloudFileListView.qml
    features/cloud_drive/CloudFileNameDialog.qml
    features/cloud_drive/CloudFileRow.qml
    features/cloud_drive/CloudFileTile.qml
    features/cloud_drive/ShareBottomSheet.qml
    features/cloud_drive/TransferBadge.qml
    features/cloud_drive/TransferManagerPage.qml
    features/cloud_drive/TransferShareCard.qml
    features/cloud_drive/TransferSpinner.qml
    features/cloud_drive/TransferTaskCard.qml
)

# Shared folders, the recycle bin and a folder on its own page.
list(APPEND brevant_qml_files
    features/cloud_drive/CloudSheetRow.qml
    features/cloud_drive/DriveConfirmDialog.qml
    features/cloud_drive/FolderPage.qml
    features/cloud_drive/RecycleBinCard.qml
    features/cloud_drive/RecycleBinPage.qml
    features/cloud_drive/SharedFolderCard.qml
    features/cloud_drive/SharedFolderCreateDialog.qml
    features/cloud_drive/SharedFoldersPage.qml
    features/cloud_drive/SharedMemberAddDialog.qml
    features/cloud_drive/SharedMembersSheet.qml
)
target_sources(brevant_client PRIVATE
    features/cloud_drive/cloud_drive_request.cpp
    features/cloud_drive/cloud_drive_request.h
    features/cloud_drive/recycle_bin_list_model.cpp
    features/cloud_drive/recycle_bin_list_model.h
    features/cloud_drive/recycle_bin_page_state.cpp
    features/cloud_drive/recycle_bin_page_state.h
    features/cloud_drive/shared_folder_model.cpp
    features/cloud_drive/shared_folder_model.h
    features/cloud_drive/shared_folders_page_state.cpp
    features/cloud_drive/shared_folders_page_state.h
    features/cloud_drive/shared_member.cpp
    features/cloud_drive/shared_member.h
)

# The file list: its state, its shown entries and how entries are presented.
target_sources(brevant_client PRIVATE
    features/cloud_drive/cloud_drive_names.cpp
    features/cloud_drive/cloud_drive_page_state.cpp
    features/cloud_drive/cloud_drive_page_state.h
    features/cloud_drive/cloud_drive_search_delegate.cpp
    features/cloud_drive/cloud_drive_search_delegate.h
    features/cloud_drive/cloud_drive_names.h
    features/cloud_drive/cloud_file_downloader.cpp
    features/cloud_drive/cloud_file_downloader.h
    features/cloud_drive/cloud_file_grid_rows.cpp
    features/cloud_drive/cloud_file_grid_rows.h
    features/cloud_drive/cloud_file_list_config.h
    features/cloud_drive/cloud_file_list_operations.cpp
    features/cloud_drive/cloud_file_list_model.cpp
    features/cloud_drive/cloud_file_list_model.h
    features/cloud_drive/cloud_file_list_state.cpp
    features/cloud_drive/cloud_file_list_state.h
    features/cloud_drive/cloud_file_presentation.cpp
    features/cloud_drive/cloud_file_presentation.h
    features/cloud_drive/cloud_icon_path.cpp
    features/cloud_drive/cloud_icon_path.h
    features/cloud_drive/cloud_icon_provider.cpp
    features/cloud_drive/cloud_icon_provider.h
    features/cloud_drive/cloud_icons.cpp
    features/cloud_drive/cloud_icons.h
)

# Transfer records and the upload queue.
target_sources(brevant_client PRIVATE
    features/cloud_drive/transfer_manager_page_state.cpp
    features/cloud_drive/transfer_manager_page_state.h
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

# The share sheet of one drive file.
target_sources(brevant_client PRIVATE
    features/cloud_drive/share_sheet_state.cpp
    features/cloud_drive/share_sheet_state.h
)
