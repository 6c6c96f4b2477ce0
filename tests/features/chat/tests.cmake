# Tests of features/chat: brevant_add_test(...)
# The voice recorder over GStreamer, with a test tone as the microphone. The
# file alone sees GStreamer's headers (not the folder's unity batches, and
# without GStreamer's -pthread, which would void the shared precompiled header).
brevant_add_test(tst_audio_recorder_service SOURCES tst_audio_recorder_service.cpp LABELS integration
    LIBS ${GST_PBUTILS_LINK_LIBRARIES})
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tst_audio_recorder_service.cpp PROPERTIES
    SKIP_UNITY_BUILD_INCLUSION ON INCLUDE_DIRECTORIES "${GST_PBUTILS_INCLUDE_DIRS}")
# The message sound and its player, over libmpv without a sound device, with the shipped sound.
brevant_add_test(tst_message_sound_service SOURCES tst_message_sound_service.cpp LABELS unit)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tst_message_sound_service.cpp PROPERTIES
    COMPILE_DEFINITIONS "BREVANT_SOURCE_ASSETS=\"$<PATH:RELATIVE_PATH,${CMAKE_SOURCE_DIR}/assets,$<TARGET_FILE_DIR:tests_features_chat>>\"")
# The chat store and its conversation calls against the fake server.
brevant_add_test(tst_conversation_service SOURCES tst_conversation_service.cpp LABELS integration)
brevant_add_test(tst_chat_provider SOURCES tst_chat_provider.cpp LABELS integration)
# Group creation and the open conversation against the fake server.
brevant_add_test(tst_group_creation SOURCES tst_group_creation.cpp LABELS integration)
# The member picker: its model and its page.
brevant_add_test(tst_member_select_page SOURCES tst_member_select_page.cpp LABELS unit)
# Joining a group through its QR code: the call and the chat store.
brevant_add_test(tst_join_group_by_qr_code SOURCES tst_join_group_by_qr_code.cpp LABELS integration)
# Loading flags and the transfer percentages message views watch.
brevant_add_test(tst_message_state_manager SOURCES tst_message_state_manager.cpp LABELS unit)
# The sending engine against the fake server: acknowledgements, the failed-message queue and its resend.
brevant_add_test(tst_message_service SOURCES tst_message_service.cpp LABELS integration)
# The chat store's paging, lookups, errors, batching, read counts and list resets.
brevant_add_test(tst_chat_store SOURCES tst_chat_store.cpp LABELS integration)
# The conversation list's rows: how they follow the chat store's list, and what each shows.
brevant_add_test(tst_conversation_list_model SOURCES tst_conversation_list_model.cpp LABELS unit)
# The message pages of the chat store: newest and older pages, merges, the trim on leaving, missed call invitations.
brevant_add_test(tst_message_pages SOURCES tst_message_pages.cpp LABELS integration)
# The open conversation's message rows: how they follow the chat store's list, and what each shows.
brevant_add_test(tst_message_list_model SOURCES tst_message_list_model.cpp LABELS unit)
# The chat store sending over the socket: echo, acknowledgement, refusals, resends.
brevant_add_test(tst_message_sending SOURCES tst_message_sending.cpp LABELS integration)
# The chat store's background state from the window and the app lifecycle,
# and what the server hears of it; once more over a real X window.
brevant_add_test(tst_window_state SOURCES tst_window_state.cpp LABELS integration)
brevant_add_test(tst_window_state_gui SOURCES tst_window_state_gui.cpp LABELS gui integration)
# Conversation and group operations against the fake server: settings, members, administration, deletion.
brevant_add_test(tst_group_operations SOURCES tst_group_operations.cpp LABELS integration)
# The chat store forwarding (single and merged), recalling and deleting messages against the fake server.
brevant_add_test(tst_message_forwarding SOURCES tst_message_forwarding.cpp LABELS integration)
# Messages the server pushes, through the chat store: counts, badge, sound and notifications, echoes, bursts.
brevant_add_test(tst_incoming_messages SOURCES tst_incoming_messages.cpp LABELS integration)
# The chat store following the server's other frames: reconnects, read receipts, unread counts, conversation,
# info and member changes, deletions and recalls.
brevant_add_test(tst_inbound_events SOURCES tst_inbound_events.cpp LABELS integration)
brevant_add_test(tst_chat_page_controller SOURCES tst_chat_page_controller.cpp LABELS integration)
# The forward picker: its targets, folding, and what each kind of forward sends.
brevant_add_test(tst_forward_selection_page SOURCES tst_forward_selection_page.cpp LABELS integration)
# Multi-select, deleting and forwarding messages, and the notice and pinned message dialogs.
brevant_add_test(tst_chat_page_selection SOURCES tst_chat_page_selection.cpp LABELS integration)
# Message rows of each kind over the store: content, state, the row menu, selection; the send-files question.
brevant_add_test(tst_message_rows SOURCES tst_message_rows.cpp LABELS integration)
# The send-files dialog under X: the sentence, each file's tile (name, size, picture, video frame, icon), twenty files scrolling, all or nothing; screenshots.
brevant_add_test(tst_send_files_dialog SOURCES tst_send_files_dialog.cpp LABELS gui integration)
# Mentions typed into a group conversation's input, through the member picker route.
brevant_add_test(tst_chat_page_mentions SOURCES tst_chat_page_mentions.cpp LABELS integration)
# Media messages against the fake server: the cache copy, the upload with its progress, the content of each
# kind, de-duplicated files, the receiver's block check, failures and a view closed meanwhile.
brevant_add_test(tst_media_message_sending SOURCES tst_media_message_sending.cpp LABELS integration)
# The chat screen's attachments, voice notes (recorded from a test tone), locations, contact cards and calls
# against the fake server, through the "more" sheet and the picker pages.
brevant_add_test(tst_chat_page_attachments SOURCES tst_chat_page_attachments.cpp LABELS integration TIMEOUT 300)
# The other member pickers: group members to remove, over a signed-in session, and users to mention.
# Listed last: the folder's earlier files keep their unity batches.
brevant_add_test(tst_remove_group_member_page SOURCES tst_remove_group_member_page.cpp LABELS integration)
brevant_add_test(tst_user_selection_page SOURCES tst_user_selection_page.cpp LABELS unit)
# The plain user list page under X: search through its field over nicknames, "无匹配用户", rows with signatures and dividers between them, taps and presses reaching the caller; a screenshot.
brevant_add_test(tst_user_list_widget SOURCES tst_user_list_widget.cpp LABELS gui)
brevant_add_test(tst_message_visibility_tracker SOURCES tst_message_visibility_tracker.cpp LABELS gui)
# The message list's reports of drawn rows to the read store, its top or bottom layout, the copy shortcut.
brevant_add_test(tst_message_list_reading SOURCES tst_message_list_reading.cpp LABELS integration)
# The chat screen's input bar over the fake server: banners, toolbar, field heights and keys, mention chips,
# the record button, files from the clipboard and taps outside the field.
brevant_add_test(tst_chat_page_input SOURCES tst_chat_page_input.cpp LABELS gui integration)
# What reaches the chat screen from outside its input, against the fake server: pasted files and pictures, drops,
# the region screenshot, the emoji sheet and its recent picks, text and mentions from message views; the
# new-messages button and the multi-select bar.
brevant_add_test(tst_chat_page_external_content SOURCES tst_chat_page_external_content.cpp LABELS integration)
# The chat screen on "/chat" over the fake server: its route, title and action, the group-call banner, the refresh
# on resume, paging, the store's text streams and its end. Three quarters of a minute in the sanitizer build, over
# two minutes on a busy machine.
brevant_add_test(tst_chat_page SOURCES tst_chat_page.cpp LABELS gui integration TIMEOUT 300)
# The messages tab over the fake server: rows, opening and closing, paging, the menu, side pages and file drags.
brevant_add_test(tst_conversation_list_page SOURCES tst_conversation_list_page.cpp LABELS gui integration)
# The report form on "/report" over the fake server: the target line, the reasons, the description's limit, the
# body of each kind of report, a refused report and an answer after the page closed.
brevant_add_test(tst_report_page SOURCES tst_report_page.cpp LABELS gui integration)
# The merged chat record on "/chat-record-detail": its rows, title and empty state, and the read-only menu.
brevant_add_test(tst_chat_record_detail_page SOURCES tst_chat_record_detail_page.cpp LABELS gui integration)
# The group management and administrator pages over the fake server: what each role sees, the switches, the
# transfer of ownership, the dismissal, and administrators up to their limit.
brevant_add_test(tst_group_manage_pages SOURCES tst_group_manage_pages.cpp LABELS gui integration)
# The single chat's detail page over the fake server: the record it shows, the peer's cell, a new group with the
# peer, the mute and pin switches, clearing the history.
brevant_add_test(tst_chat_single_detail_page SOURCES tst_chat_single_detail_page.cpp LABELS gui integration)
# The group detail page on "/chat-group-detail" over the fake server: the member grid and the user's role, the
# editors of its rows, the group's QR code and leaving the group.
brevant_add_test(tst_chat_group_detail SOURCES tst_chat_group_detail.cpp LABELS gui integration)
# A message bubble in a real window: its menus by kind, owner, list, age, recall state and cache, the text menu's
# hold, the secondary click, a late recall, copying, the pages its contents open, and the menus looked at.
brevant_add_test(tst_message_bubbles SOURCES tst_message_bubbles.cpp LABELS gui integration)
# A message bubble's layout offscreen: paddings, avatar, the corners of runs and replies, the mention dot, the
# transfer overlays, resend, selection marks, and one sender lookup per user.
brevant_add_test(tst_message_bubble_layout SOURCES tst_message_bubble_layout.cpp LABELS gui integration)
# Call records: the line of each kind, sent and received, and a chat holding them (a screenshot).
brevant_add_test(tst_call_records SOURCES tst_call_records.cpp LABELS gui integration)
# The chat screen among the pages over and under it, over the fake server: the conversation kept open when a chat
# is uncovered again, replaced by another, or only covered by a page of its own.
brevant_add_test(tst_chat_page_stack SOURCES tst_chat_page_stack.cpp LABELS gui integration)
