# shared/constants, shared/widgets, shared/utils, shared/pages

# Theme.
target_sources(brevant_client PRIVATE
    shared/constants/theme_text_style.cpp shared/constants/theme_text_style.h
    shared/constants/theme_text_theme.h
    shared/constants/theme_color_scheme.h
    shared/constants/theme_box_shadow.h
    shared/constants/theme_box_decoration.h
    shared/constants/theme_insets.h
    shared/constants/theme_data.h
    shared/constants/app_theme.cpp shared/constants/app_theme.h
    shared/constants/theme_extensions.cpp shared/constants/theme_extensions.h
    shared/utils/window_color_service.cpp shared/utils/window_color_service.h
)

# Snack-bar queue, bottom sheets, the blank and placeholder pages.
target_sources(brevant_client PRIVATE
    shared/utils/snack_bar.h
    shared/utils/snack_bar_queue.cpp shared/utils/snack_bar_queue.h
    shared/utils/bottom_sheet_utils.cpp shared/utils/bottom_sheet_utils.h
    shared/utils/after_next_frame.cpp shared/utils/after_next_frame.h
    shared/utils/qml_user_list.cpp shared/utils/qml_user_list.h
)
list(APPEND brevant_qml_files
    shared/widgets/SnackBarView.qml
    shared/widgets/BottomSheet.qml
    shared/widgets/EmptyView.qml
    shared/widgets/PlaceholderPage.qml
    shared/widgets/TabPageScaffold.qml
)

# Watermark overlay.
target_sources(brevant_client PRIVATE
    shared/widgets/watermark_overlay.cpp shared/widgets/watermark_overlay.h
)

# Dialogs, buttons, fields, forms and list rows.
target_sources(brevant_client PRIVATE
    shared/utils/dialog_utils.cpp shared/utils/dialog_utils.h
    shared/utils/dialog_utils_qml.cpp shared/utils/dialog_utils_qml.h
)
list(APPEND brevant_qml_files
    shared/widgets/AppIcon.qml shared/widgets/app_icon_paths.js
    shared/widgets/ProgressRing.qml
    shared/widgets/IconButton.qml
    shared/widgets/DialogFrame.qml
    shared/widgets/DialogTextButton.qml
    shared/widgets/ConfirmDialog.qml
    shared/widgets/InputDialog.qml
    shared/widgets/SuccessDialog.qml
    shared/widgets/FileDownloadDialog.qml
    shared/widgets/FilledButton.qml
    shared/widgets/AppButton.qml
    shared/widgets/LoadingButton.qml
    shared/widgets/BottomActionBar.qml
    shared/widgets/BottomActionButton.qml
    shared/widgets/FormSubmitButton.qml
    shared/widgets/FormFieldLabel.qml
    shared/widgets/OutlinedTextField.qml
    shared/widgets/AppTextField.qml
    shared/widgets/FormTextField.qml
    shared/widgets/SearchTextField.qml
    shared/widgets/CommonSearchBar.qml
    shared/widgets/ProfileListTile.qml
    shared/widgets/EditableProfileListTile.qml
    shared/widgets/ProfileInfoListTile.qml
    shared/widgets/SettingsMenuItem.qml
    shared/widgets/SettingsSwitchTile.qml
    shared/widgets/AppCheckBox.qml
    shared/widgets/AppSwitch.qml
)

# The files bundled with the client.
target_sources(brevant_client PRIVATE
    shared/utils/app_assets.cpp shared/utils/app_assets.h
)

# The app bar, its actions and its search field.
list(APPEND brevant_qml_files
    shared/widgets/AppBarAction.qml
    shared/widgets/SearchFieldWidget.qml
    shared/widgets/CommonAppBar.qml
)

# Images: the engines' network access with its disk cache, the picture
# loader and view, MImage and ImageView.
target_sources(brevant_client PRIVATE
    shared/utils/image_network_factory.cpp shared/utils/image_network_factory.h
    shared/widgets/image_loader.cpp shared/widgets/image_loader.h
    shared/widgets/cached_image.cpp shared/widgets/cached_image.h
    shared/widgets/image_sources.cpp shared/widgets/image_sources.h
)
list(APPEND brevant_qml_files
    shared/widgets/MImagePicture.qml
    shared/widgets/MImageProgressive.qml
    shared/widgets/MImage.qml
    shared/widgets/ImageView.qml
)

# The server address editor: its state, its view.
target_sources(brevant_client PRIVATE
    shared/widgets/server_config_widget_state.cpp shared/widgets/server_config_widget_state.h
)
list(APPEND brevant_qml_files
    shared/widgets/ServerConfigWidget.qml
)

# A text that acts as a link or text button.
list(APPEND brevant_qml_files
    shared/widgets/TextLink.qml
)

# Empty states, badges, avatars, the page body, sections, the tool grid and
# the "+" menu of the lists.
target_sources(brevant_client PRIVATE
    shared/widgets/kit_rules.cpp shared/widgets/kit_rules.h
    shared/widgets/chat_menu_controller.cpp shared/widgets/chat_menu_controller.h
)
list(APPEND brevant_qml_files
    shared/widgets/EmptyState.qml
    shared/widgets/EmptyWidget.qml
    shared/widgets/EmptyContactsWidget.qml
    shared/widgets/CountBadge.qml
    shared/widgets/UnreadBadge.qml
    shared/widgets/AvatarView.qml
    shared/widgets/SafePageBody.qml
    shared/widgets/SectionWidget.qml
    shared/widgets/FeatureGridItemData.qml
    shared/widgets/FeatureGrid.qml
    shared/widgets/PopupMenuRow.qml
    shared/widgets/ChatMenuPopupButton.qml
    shared/widgets/ChatMenuButton.qml
)

# Server HTML made safe to show, and its plain text.
target_sources(brevant_client PRIVATE
    shared/widgets/html_content.cpp shared/widgets/html_content.h
    shared/widgets/html_content_text.cpp shared/widgets/html_content_text.h
)
list(APPEND brevant_qml_files
    shared/widgets/HtmlContent.qml
)

# The local file paths of a drop onto a view, for C++ and QML.
target_sources(brevant_client PRIVATE
    shared/utils/dropped_file_paths.cpp shared/utils/dropped_file_paths.h
    shared/utils/dropped_file_paths_qml.cpp shared/utils/dropped_file_paths_qml.h
)

# The notification bell of the app bars.
target_sources(brevant_client PRIVATE
    shared/widgets/notification_center_entry_controller.cpp shared/widgets/notification_center_entry_controller.h
)
list(APPEND brevant_qml_files
    shared/widgets/NotificationCenterEntry.qml
)
