# features/chat: C++ files with target_sources(brevant_client PRIVATE ...), QML files with list(APPEND brevant_qml_files ...).
# The app-wide chat store.
target_sources(brevant_client PRIVATE
    features/chat/chat_provider.cpp features/chat/chat_provider.h
    features/chat/chat_provider_store.cpp features/chat/chat_provider_messages.cpp
    features/chat/chat_provider_sending.cpp features/chat/outgoing_message.cpp features/chat/outgoing_message.h
    features/chat/chat_provider_forwarding.cpp
    features/chat/chat_provider_window_state.cpp
    features/chat/chat_provider_groups.cpp
    features/chat/chat_provider_inbound.cpp features/chat/chat_provider_events.cpp
    features/chat/conversation_delete_error.h
    features/chat/chat_error.cpp features/chat/chat_error.h
    features/chat/read_counts_notifier.h
    features/chat/conversation_service.cpp features/chat/conversation_service.h
    features/chat/message_service.cpp features/chat/message_service.h
    features/chat/message_state_manager.cpp features/chat/message_state_manager.h
    features/chat/message_transfer_progress.h
)
# Media messages: the cache copy, the upload and the send of a local file.
target_sources(brevant_client PRIVATE
    features/chat/media_message_service.cpp features/chat/media_message_service.h
)
# The voice recorder.
target_sources(brevant_client PRIVATE
    features/chat/audio_recorder_service.cpp features/chat/audio_recorder_service.h
)
# The message sound's player.
target_sources(brevant_client PRIVATE
    features/chat/message_sound_service.cpp features/chat/message_sound_service.h
)

# The messages tab of the home page.
target_sources(brevant_client PRIVATE
    features/chat/conversation_list_controller.cpp features/chat/conversation_list_controller.h
    features/chat/conversation_list_model.cpp features/chat/conversation_list_model.h
    features/chat/keyed_rows.cpp features/chat/keyed_rows.h
)
list(APPEND brevant_qml_files
    features/chat/ConversationListPage.qml
    features/chat/ConversationTile.qml
    features/chat/ConversationMenuSheet.qml
    features/chat/AnnouncementHint.qml
    features/chat/ConnectionStatusIndicator.qml
    features/chat/MultiDeviceHint.qml
)

# The open conversation's message list.
target_sources(brevant_client PRIVATE
    features/chat/message_list_model.cpp features/chat/message_list_model.h
    features/chat/message_visibility_tracker.cpp features/chat/message_visibility_tracker.h
    features/chat/message_copy_shortcut.cpp features/chat/message_copy_shortcut.h
    features/chat/chat_page_controller_message_list.cpp
)
list(APPEND brevant_qml_files
    features/chat/ChatPageMessageList.qml
    features/chat/ChatPageTopNotifications.qml
    features/chat/ChatPageRecordingMask.qml
)

# The open conversation screen's controller.
target_sources(brevant_client PRIVATE
    features/chat/chat_page_controller.cpp features/chat/chat_page_controller.h
    features/chat/chat_page_controller_mentions.cpp
    features/chat/chat_page_controller_selection.cpp
    features/chat/reversed_list_scroll.cpp features/chat/reversed_list_scroll.h
)

# The conversation screen's dialogs.
list(APPEND brevant_qml_files
    features/chat/GroupNoticeDialog.qml
    features/chat/PinnedMessageDialog.qml
)

# What message rows share: the hovered text, the send-files question.
target_sources(brevant_client PRIVATE
    features/chat/widgets/message_types/text_message_hover_registry.cpp
    features/chat/widgets/message_types/text_message_hover_registry.h
    features/chat/widgets/send_files_dialog.cpp features/chat/widgets/send_files_dialog.h
    features/chat/widgets/send_file_preview_tile_state.cpp features/chat/widgets/send_file_preview_tile_state.h
    features/chat/widgets/message_content_dispatch.cpp features/chat/widgets/message_content_dispatch.h
    features/chat/widgets/message_bubble_actions.cpp features/chat/widgets/message_bubble_actions.h
    features/chat/widgets/message_bubble_state.cpp features/chat/widgets/message_bubble_state.h
    features/chat/widgets/message_bubble_openers.cpp
    features/chat/widgets/message_bubble_gestures.cpp features/chat/widgets/message_bubble_gestures.h
    features/chat/widgets/user_list_widget_model.cpp features/chat/widgets/user_list_widget_model.h
)
# A message's file actions, its file on the clipboard and dragged out, and its full-screen viewer.
target_sources(brevant_client PRIVATE
    features/chat/widgets/message_file_actions.cpp features/chat/widgets/message_file_actions.h
    features/chat/widgets/file_clipboard_mime.cpp features/chat/widgets/file_clipboard_mime.h
    features/chat/widgets/fullscreen_message_markdown.cpp features/chat/widgets/fullscreen_message_markdown.h
    features/chat/widgets/fullscreen_message_viewer_text.cpp features/chat/widgets/fullscreen_message_viewer_text.h
    features/chat/widgets/message_quote_cell_content.cpp features/chat/widgets/message_quote_cell_content.h
    features/chat/widgets/read_receipts_pager.cpp features/chat/widgets/read_receipts_pager.h
)
list(APPEND brevant_qml_files
    features/chat/widgets/FullscreenMessageViewer.qml
)
list(APPEND brevant_qml_files
    features/chat/widgets/ChatMessageItem.qml
    features/chat/widgets/MessageBubble.qml
    features/chat/widgets/MessageBubbleShape.qml
    features/chat/widgets/MessageTransferRing.qml
    features/chat/widgets/MessageRowChooser.qml
    features/chat/widgets/MessageQuoteCell.qml
    features/chat/widgets/MessageQuoteFilePreview.qml
    features/chat/widgets/MessageReadStateLabel.qml
    features/chat/widgets/ReadReceiptsDialog.qml
    features/chat/widgets/UserListWidget.qml
    features/chat/widgets/SendFilesDialog.qml
    features/chat/widgets/SendFilePreviewTile.qml
    features/chat/widgets/message_types/CallMessageWidget.qml
)

# The message menu card and the text message view.
target_sources(brevant_client PRIVATE
    features/chat/widgets/message_types/message_menu_action.cpp
    features/chat/widgets/message_types/message_menu_action.h
    features/chat/widgets/message_types/message_menu_layout.cpp
    features/chat/widgets/message_types/message_menu_layout.h
    features/chat/widgets/message_types/message_menu_bubble.cpp
    features/chat/widgets/message_types/message_menu_bubble.h
    features/chat/widgets/message_types/message_menus.cpp
    features/chat/widgets/message_types/message_menus.h
    features/chat/widgets/message_types/text_message_spans.cpp
    features/chat/widgets/message_types/text_message_spans.h
    features/chat/widgets/message_types/text_message_actions.cpp
    features/chat/widgets/message_types/text_message_actions.h
)
list(APPEND brevant_qml_files
    features/chat/widgets/message_types/MessageMenuBubble.qml
    features/chat/widgets/message_types/MessageMenuItem.qml
    features/chat/widgets/message_types/MessageMenuRoute.qml
    features/chat/widgets/message_types/TextMessageWidget.qml
)

# The image, video and card message views: the picture box and its size
# cache, the video's badge and label, the card texts.
target_sources(brevant_client PRIVATE
    features/chat/widgets/message_types/image_message_sizes.cpp
    features/chat/widgets/message_types/image_message_sizes.h
    features/chat/widgets/message_types/video_message_texts.cpp
    features/chat/widgets/message_types/video_message_texts.h
    features/chat/widgets/message_types/card_message_texts.cpp
    features/chat/widgets/message_types/card_message_texts.h
    features/chat/widgets/message_types/video_message_controller.cpp
    features/chat/widgets/message_types/video_message_controller.h
)
list(APPEND brevant_qml_files
    features/chat/widgets/message_types/ImageMessageWidget.qml
    features/chat/widgets/message_types/VideoMessageWidget.qml
    features/chat/widgets/message_types/MessageCardFrame.qml
    features/chat/widgets/message_types/LocationMessageWidget.qml
    features/chat/widgets/message_types/ContactMessageWidget.qml
    features/chat/widgets/message_types/NoteMessageWidget.qml
    features/chat/widgets/message_types/ChatRecordMessageWidget.qml
    features/chat/widgets/message_types/SystemMessageWidget.qml
)

# The file, music and voice message views: the file card, the cache watcher,
# the download through the dialog and the voice message's player state.
target_sources(brevant_client PRIVATE
    features/chat/widgets/message_types/file_message_texts.cpp
    features/chat/widgets/message_types/file_message_texts.h
    features/chat/widgets/message_types/file_cache_watcher.cpp
    features/chat/widgets/message_types/file_cache_watcher.h
    features/chat/widgets/message_types/file_message_controller.cpp
    features/chat/widgets/message_types/file_message_controller.h
    features/chat/widgets/message_types/message_download_callbacks.cpp
    features/chat/widgets/message_types/message_download_callbacks.h
    features/chat/widgets/message_types/audio_message_controller.cpp
    features/chat/widgets/message_types/audio_message_controller.h
)
list(APPEND brevant_qml_files
    features/chat/widgets/message_types/ChatFileCardWidget.qml
    features/chat/widgets/message_types/FileMessageWidget.qml
    features/chat/widgets/message_types/MusicMessageWidget.qml
    features/chat/widgets/message_types/AudioMessageWidget.qml
)

# The media gallery page and the way into it.
target_sources(brevant_client PRIVATE
    features/chat/widgets/media_preview/media_preview_launcher.cpp
    features/chat/widgets/media_preview/media_preview_launcher.h
    features/chat/widgets/media_preview/media_preview_layer.cpp
    features/chat/widgets/media_preview/media_preview_layer.h
    features/chat/widgets/media_preview/media_preview_focus_return.cpp
    features/chat/widgets/media_preview/media_preview_focus_return.h
    features/chat/widgets/media_preview/media_preview_controller.cpp
    features/chat/widgets/media_preview/media_preview_controller.h
    features/chat/widgets/media_preview/media_preview_controller_media.cpp
    features/chat/widgets/media_preview/media_preview_controller_actions.cpp
    features/chat/widgets/media_preview/media_preview_item_model.cpp
    features/chat/widgets/media_preview/media_preview_item_model.h
    features/chat/widgets/media_preview/media_preview_stage_geometry.cpp
    features/chat/widgets/media_preview/media_preview_stage_geometry.h
)
list(APPEND brevant_qml_files
    features/chat/widgets/media_preview/MediaPreviewPage.qml
    features/chat/widgets/media_preview/MediaPreviewLocalPopup.qml
    features/chat/widgets/media_preview/MediaPreviewStageGlow.qml
    features/chat/widgets/media_preview/MediaPreviewRoundedMask.qml
)

# The gallery's zoomable picture: its source, thumbnail first, and the zoom view.
target_sources(brevant_client PRIVATE
    features/chat/widgets/media_preview/image_preview_state.cpp
    features/chat/widgets/media_preview/image_preview_state.h
    features/chat/widgets/media_preview/image_preview_widget_platform.cpp
    features/chat/widgets/media_preview/image_preview_widget_platform.h
)
list(APPEND brevant_qml_files
    features/chat/widgets/media_preview/ImagePreviewWidget.qml
)

# The forward picker.
target_sources(brevant_client PRIVATE
    features/chat/forward_selection_controller.cpp features/chat/forward_selection_controller.h
    features/chat/forward_selection_model.cpp features/chat/forward_selection_model.h
)
list(APPEND brevant_qml_files
    features/chat/ForwardSelectionPage.qml
)

# The member picker.
target_sources(brevant_client PRIVATE
    features/chat/member_select_model.cpp features/chat/member_select_model.h
    features/chat/remove_group_member_model.cpp features/chat/remove_group_member_model.h
    features/chat/user_selection_model.cpp features/chat/user_selection_model.h
)
list(APPEND brevant_qml_files
    features/chat/MemberSelectPage.qml
    features/chat/MemberPickerRow.qml
    features/chat/ChosenMemberStrip.qml
    features/chat/RemoveGroupMemberPage.qml
    features/chat/UserSelectionPage.qml
)

# The chat screen's attachments, voice notes, locations, contact cards and calls, and its "more" sheet.
target_sources(brevant_client PRIVATE
    features/chat/chat_page_controller_attachments.cpp
)
list(APPEND brevant_qml_files
    features/chat/ChatMoreSheet.qml
    features/chat/ChatMoreSheetCell.qml
)

# The chat screen's state: its conversation, title, background, input mode, call banner and refreshes.
target_sources(brevant_client PRIVATE
    features/chat/chat_page_state.cpp features/chat/chat_page_state.h
    features/chat/input_mode.cpp features/chat/input_mode.h
)

# The chat screen's input bar: the clipboard's files, taps outside its field.
target_sources(brevant_client PRIVATE
    features/chat/chat_page_input_clipboard.cpp features/chat/chat_page_input_clipboard.h
    features/chat/chat_page_input_tap_filter.cpp features/chat/chat_page_input_tap_filter.h
)
list(APPEND brevant_qml_files
    features/chat/ChatPageInput.qml
    features/chat/ChatPageInputButton.qml
)

# What reaches the chat screen from outside its input: paste, drop, screenshot, the emoji sheet, the text and
# mentions from message views; the multi-select bar and the new-messages button.
target_sources(brevant_client PRIVATE
    features/chat/chat_page_external_content.cpp features/chat/chat_page_external_content.h
    features/chat/chat_page_emoji_catalog.cpp features/chat/chat_page_emoji_catalog.h
    features/chat/chat_page_emoji_recents.cpp features/chat/chat_page_emoji_recents.h
    features/chat/chat_page_emoji_picker.cpp features/chat/chat_page_emoji_picker.h
    features/chat/chat_page_controller_bar_actions.cpp
)
list(APPEND brevant_qml_files
    features/chat/ChatPage.qml
    features/chat/ChatPageEmojiSheet.qml
    features/chat/MultiSelectActionBar.qml
    features/chat/ChatPageScrollButton.qml
)

# The report form and the merged chat record's viewer.
target_sources(brevant_client PRIVATE
    features/chat/report_page_state.cpp features/chat/report_page_state.h
    features/chat/chat_record_detail_state.cpp features/chat/chat_record_detail_state.h
)
list(APPEND brevant_qml_files
    features/chat/ReportPage.qml
    features/chat/ChatRecordDetailPage.qml
)

# The group management and administrator pages.
target_sources(brevant_client PRIVATE
    features/chat/group_admin_page_state.cpp features/chat/group_admin_page_state.h
    features/chat/chat_group_manage_state.cpp features/chat/chat_group_manage_state.h
    features/chat/chat_group_admin_manage_state.cpp features/chat/chat_group_admin_manage_state.h
)
list(APPEND brevant_qml_files
    features/chat/ChatGroupManagePage.qml
    features/chat/ChatGroupAdminManagePage.qml
    features/chat/GroupSectionTitle.qml
    features/chat/GroupSectionCard.qml
    features/chat/GroupSectionDivider.qml
)

# The settings page of a one-to-one conversation: the peer, a new group with them, mute, pin, clearing the history.
target_sources(brevant_client PRIVATE
    features/chat/chat_single_detail_state.cpp features/chat/chat_single_detail_state.h
)
list(APPEND brevant_qml_files
    features/chat/ChatSingleDetailPage.qml
)

# The group detail page: members, the group's information, the user's own settings, leaving.
target_sources(brevant_client PRIVATE
    features/chat/chat_group_detail_state.cpp features/chat/chat_group_detail_state.h
    features/chat/group_member_grid_model.cpp features/chat/group_member_grid_model.h
)
list(APPEND brevant_qml_files
    features/chat/ChatGroupDetailPage.qml
)
