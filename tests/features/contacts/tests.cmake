# Tests of features/contacts: brevant_add_test(...)
# The contact store over the fake server: sync, friend requests, events, reads.
brevant_add_test(tst_contact_provider SOURCES tst_contact_provider.cpp LABELS integration)
# Finding a user, through the contact API and the contact store.
brevant_add_test(tst_contact_search SOURCES tst_contact_search.cpp LABELS integration)
# The re-add-friend dialog over a window: its texts, the friend request, the snack bars, one at a time.
brevant_add_test(tst_re_add_friend_dialog SOURCES tst_re_add_friend_dialog.cpp LABELS integration)
# Letter groups of names: pinyin initials and the grouping of users by them.
brevant_add_test(tst_members_by_pinyin SOURCES tst_members_by_pinyin.cpp)
# The store's changes on the server: block, unblock, delete, remarks, friend requests sent and answered.
brevant_add_test(tst_contact_changes SOURCES tst_contact_changes.cpp LABELS integration)
# The contacts tab without a window: letter sections, the sectioned model, the group tiles' texts, the file-transfer conversation.
brevant_add_test(tst_contact_list_model SOURCES tst_contact_list_model.cpp)
# The contacts tab on the home page over the fake server: sections, cells, the badge, the open key, file transfer, pushes.
brevant_add_test(tst_contact_list_page SOURCES tst_contact_list_page.cpp LABELS gui integration)
# The group list page: groups in the store's order, names and sizes, the empty state, opening a chat.
brevant_add_test(tst_group_list_page SOURCES tst_group_list_page.cpp LABELS gui integration)
# The contact picker: rows and titles, one user for a tap, none for back, the empty text.
brevant_add_test(tst_contact_selection_page SOURCES tst_contact_selection_page.cpp LABELS gui integration)
# A friend-request row without a window: direction, the other side, greetings, the status table, the dialog's entries.
brevant_add_test(tst_friend_apply_rules SOURCES tst_friend_apply_rules.cpp)
# A contact's card without a window: which record shows, the header lines, "更多资料", the actions, the local chat.
brevant_add_test(tst_contact_detail_rules SOURCES tst_contact_detail_rules.cpp)
# The friend-request page over the fake server: order and status lines, answers (one per row at a time), pushes, sign-out.
brevant_add_test(tst_new_friends_page SOURCES tst_new_friends_page.cpp LABELS gui integration)
# The contact card over the fake server: the record shown, header and notes, button and action, the local chat, a stranger's refresh.
brevant_add_test(tst_contact_detail_page SOURCES tst_contact_detail_page.cpp LABELS gui integration)
# The tag rules without a window: counts by name, the names taken, the drop rule, the picker's toggle.
brevant_add_test(tst_tag_rules SOURCES tst_tag_rules.cpp)
# The tag pages' list models: one row signal per change, under Qt's model tester.
brevant_add_test(tst_tag_models SOURCES tst_tag_models.cpp)
# The tag pages over the fake server: the overview, a tag's contacts, the management and its save, the picker.
brevant_add_test(tst_tag_pages SOURCES tst_tag_pages.cpp LABELS gui integration)
# A contact's settings without a window: the phone list rules, the contact shown, the shared card.
brevant_add_test(tst_contact_settings_rules SOURCES tst_contact_settings_rules.cpp)
# A contact's settings over the fake server: the notes and their editors, the phone editor, tags, block, delete, share, report.
brevant_add_test(tst_contact_settings_page SOURCES tst_contact_settings_page.cpp LABELS gui integration)
# The add-friend page over the fake server: the search table, the found user's card, searches side by side, the two cards.
brevant_add_test(tst_add_friend_page SOURCES tst_add_friend_page.cpp LABELS gui integration)
# The friend-request form over the fake server: the bodies sent, the tag chips and picker, refusal and success.
brevant_add_test(tst_send_friend_request_page SOURCES tst_send_friend_request_page.cpp LABELS gui integration)
# The user's own QR card over the fake server: the spinner while signed out, the card and its code after the sign-in.
brevant_add_test(tst_qr_card_page SOURCES tst_qr_card_page.cpp LABELS gui integration)
# The scanner page over the fake server and the camera stand-in: one dialog per code, re-arming, results, the app's codes, refusal, the picture action.
brevant_add_test(tst_scan_page SOURCES tst_scan_page.cpp LABELS gui integration)
