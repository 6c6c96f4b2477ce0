# Tests of features/cloud_drive: brevant_add_test(...)
# Transfer records: the server's keys in, the model's own order out; the queue's file types.
brevant_add_test(tst_transfer_task_model SOURCES tst_transfer_task_model.cpp LABELS unit)
# The upload queue and the transfer records against the fake server's drive.
brevant_add_test(tst_transfer_provider SOURCES tst_transfer_provider.cpp LABELS integration)
# The file list's state against the fake server's drive: paging, folders, filters, selection, formats.
brevant_add_test(tst_cloud_file_list_state SOURCES tst_cloud_file_list_state.cpp LABELS integration)
# The file list in a window: both layouts, what assistive technology reads, drops into the open folder.
brevant_add_test(tst_cloud_file_list_view SOURCES tst_cloud_file_list_view.cpp LABELS gui integration)
# Drive downloads into the save folder: names from the server, numbering, resuming, failures.
brevant_add_test(tst_cloud_file_download SOURCES tst_cloud_file_download.cpp drive_operations_fixture.cpp
    drive_operations_fixture.h LABELS integration)
# The share sheet's state against the fake server's drive: the create body, links, cancels, the desktop's share.
brevant_add_test(tst_share_sheet_state SOURCES tst_share_sheet_state.cpp drive_operations_fixture.cpp
    drive_operations_fixture.h LABELS integration)
# The list's file operations against the fake server's drive: opening, sheets' contents, rename, delete, batches, uploads.
brevant_add_test(tst_cloud_file_operations SOURCES tst_cloud_file_operations.cpp drive_operations_fixture.cpp
    drive_operations_fixture.h LABELS integration)
# The list's sheets, dialogs, selection bar and share sheet in a window: names, actions, pictures.
brevant_add_test(tst_cloud_file_operations_view SOURCES tst_cloud_file_operations_view.cpp
    drive_operations_fixture.cpp drive_operations_fixture.h LABELS gui integration)
# The transfer manager page against the fake server's records: states, the field, cards, retry, open, copy, unshare.
brevant_add_test(tst_transfer_manager_page SOURCES tst_transfer_manager_page.cpp drive_operations_fixture.cpp
    drive_operations_fixture.h LABELS gui integration)
# The drive's search over the root navigator against the fake server: what is sent, its states, failures, its result.
brevant_add_test(tst_cloud_drive_search SOURCES tst_cloud_drive_search.cpp drive_operations_fixture.cpp
    drive_operations_fixture.h LABELS gui integration)
# The drive page against the fake server's drive: the grid switch, the transfer manager's marker, the search keys, storage.
brevant_add_test(tst_cloud_drive_page SOURCES tst_cloud_drive_page.cpp drive_operations_fixture.cpp
    drive_operations_fixture.h LABELS gui integration)
# Shared folders and members: the server's maps in, the tables' order out, roles, initials, dates.
brevant_add_test(tst_shared_folder_model SOURCES tst_shared_folder_model.cpp LABELS unit)
# The shared-folders page against the fake server: cards, the members sheet, the dialogs, requests by folderId, opening.
brevant_add_test(tst_shared_folders_page SOURCES tst_shared_folders_page.cpp drive_operations_fixture.cpp
    drive_operations_fixture.h LABELS gui integration)
# The recycle bin page against the fake server's bin, the clock pinned: times, sizes, restore, delete, empty, failures.
brevant_add_test(tst_recycle_bin_page SOURCES tst_recycle_bin_page.cpp drive_operations_fixture.cpp
    drive_operations_fixture.h LABELS gui integration)
# The drive tab of a signed-in home page in its narrow and wide layouts: clear of the tab bar, names, screenshots.
brevant_add_test(tst_cloud_drive_in_home SOURCES tst_cloud_drive_in_home.cpp LABELS gui integration)
# The drive's shared line icons: SVG path data read, and every drive icon drawn as the kit's Canvas icon draws it.
brevant_add_test(tst_cloud_icons SOURCES tst_cloud_icons.cpp LABELS unit)
# A drive listing read into files, a long one on worker threads: the same files, order, refusal and log line.
brevant_add_test(tst_cloud_drive_request SOURCES tst_cloud_drive_request.cpp LABELS unit)
