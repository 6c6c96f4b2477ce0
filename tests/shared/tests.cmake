
# Theme.
brevant_add_test(tst_app_theme SOURCES tst_app_theme.cpp)
brevant_add_test(tst_theme_extensions SOURCES tst_theme_extensions.cpp)

# Snack-bar queue and bottom sheets.
brevant_add_test(tst_snack_bar_queue SOURCES tst_snack_bar_queue.cpp LABELS unit)
brevant_add_test(tst_bottom_sheet SOURCES tst_bottom_sheet.cpp LABELS unit)

# Watermark overlay.
brevant_add_test(tst_watermark_overlay SOURCES tst_watermark_overlay.cpp LABELS integration)

# Dialogs, buttons, fields, forms and list rows.
brevant_add_test(tst_dialogs SOURCES tst_dialogs.cpp LABELS unit)
brevant_add_test(tst_controls SOURCES tst_controls.cpp LABELS unit)

# The app bar and its search field.
brevant_add_test(tst_common_app_bar SOURCES tst_common_app_bar.cpp LABELS unit)

# Images: MImage, its progressive view, ImageView, the avatar letter.
brevant_add_test(tst_mimage SOURCES tst_mimage.cpp LABELS integration)

# The server address editor.
brevant_add_test(tst_server_config_widget SOURCES tst_server_config_widget.cpp LABELS integration)

# Empty states, badges, avatars, sections and the tool grid.
brevant_add_test(tst_layout_pieces SOURCES tst_layout_pieces.cpp LABELS unit)
# The "+" menu of the lists over a signed-in session and its member picker.
brevant_add_test(tst_chat_menu_button SOURCES tst_chat_menu_button.cpp LABELS integration)
# Server HTML: what is stripped, its preview text, a view that runs nothing.
brevant_add_test(tst_html_content SOURCES tst_html_content.cpp LABELS unit)

# The local file paths of a drop, through a QML DropArea in a real window.
brevant_add_test(tst_dropped_file_paths SOURCES tst_dropped_file_paths.cpp LABELS gui)

# The QR card and its saving, the scanner's window and first capture.
brevant_add_test(tst_qr_pages SOURCES tst_qr_pages.cpp LABELS integration)
# The notification bell of the app bars.
brevant_add_test(tst_notification_center_entry SOURCES tst_notification_center_entry.cpp LABELS integration)
