# features/contacts: C++ files with target_sources(brevant_client PRIVATE ...), QML files with list(APPEND brevant_qml_files ...).
# The app-wide contact store: contacts and friend requests, loaded and kept up to date by events.
target_sources(brevant_client PRIVATE
    features/contacts/contact_provider.cpp features/contacts/contact_provider.h
)

# The contacts tab of the home page: fixed cells, the contacts in letter
# sections and the friend count; the contact row the tag pages share.
target_sources(brevant_client PRIVATE
    features/contacts/contact_list_controller.cpp features/contacts/contact_list_controller.h
    features/contacts/contact_list_model.cpp features/contacts/contact_list_model.h
    features/contacts/file_transfer_conversation.cpp features/contacts/file_transfer_conversation.h
)
list(APPEND brevant_qml_files
    features/contacts/ContactListPage.qml
    features/contacts/ContactTile.qml
)

# The group conversations of the chat store.
target_sources(brevant_client PRIVATE
    features/contacts/group_list_controller.cpp features/contacts/group_list_controller.h
    features/contacts/group_list_model.cpp features/contacts/group_list_model.h
)
list(APPEND brevant_qml_files
    features/contacts/GroupListPage.qml
    features/contacts/GroupTile.qml
)

# The contact picker: a contact to share as a card.
target_sources(brevant_client PRIVATE
    features/contacts/contact_selection_model.cpp features/contacts/contact_selection_model.h
)
list(APPEND brevant_qml_files
    features/contacts/ContactSelectionPage.qml
)

# Friend requests and a contact's card: the rules of a request row and of the
# card, and the one-to-one conversation a card opens.
target_sources(brevant_client PRIVATE
    features/contacts/contact_detail_controller.cpp features/contacts/contact_detail_controller.h
    features/contacts/contact_detail_rules.cpp features/contacts/contact_detail_rules.h
    features/contacts/friend_apply_list_model.cpp features/contacts/friend_apply_list_model.h
    features/contacts/friend_apply_rules.cpp features/contacts/friend_apply_rules.h
    features/contacts/new_friends_controller.cpp features/contacts/new_friends_controller.h
)
list(APPEND brevant_qml_files
    features/contacts/ContactDetailPage.qml
    features/contacts/FriendApplyButton.qml
    features/contacts/FriendApplyMessagesDialog.qml
    features/contacts/FriendApplyTile.qml
    features/contacts/NewFriendsPage.qml
)

# Tags: the overview with its counts and each tag's contacts, the management
# of the catalogue, and the picker of a contact's tags.
target_sources(brevant_client PRIVATE
    features/contacts/tag_catalogue.cpp features/contacts/tag_catalogue.h
    features/contacts/tag_contact_list_controller.cpp features/contacts/tag_contact_list_controller.h
    features/contacts/tag_contact_list_model.cpp features/contacts/tag_contact_list_model.h
    features/contacts/tag_list_controller.cpp features/contacts/tag_list_controller.h
    features/contacts/tag_list_model.cpp features/contacts/tag_list_model.h
    features/contacts/tag_management_controller.cpp features/contacts/tag_management_controller.h
    features/contacts/tag_name_list_model.cpp features/contacts/tag_name_list_model.h
    features/contacts/tag_rules.cpp features/contacts/tag_rules.h
    features/contacts/tag_select_controller.cpp features/contacts/tag_select_controller.h
)
list(APPEND brevant_qml_files
    features/contacts/TagContactListPage.qml
    features/contacts/TagListPage.qml
    features/contacts/TagManagementPage.qml
    features/contacts/TagSelectPage.qml
    features/contacts/TagTile.qml
)

# A contact's settings: the notes kept on the contact, the phone editor,
# sharing the card, reporting, blocking and deleting.
target_sources(brevant_client PRIVATE
    features/contacts/contact_settings_controller.cpp features/contacts/contact_settings_controller.h
    features/contacts/phone_editor_controller.cpp features/contacts/phone_editor_controller.h
)
list(APPEND brevant_qml_files
    features/contacts/ContactSettingsPage.qml
    features/contacts/PhoneEditorPage.qml
)

# Adding a friend: the search by phone or e-mail, the QR entries, and the
# friend-request form with its notes and tags.
target_sources(brevant_client PRIVATE
    features/contacts/add_friend_controller.cpp features/contacts/add_friend_controller.h
    features/contacts/send_friend_request_controller.cpp features/contacts/send_friend_request_controller.h
)
list(APPEND brevant_qml_files
    features/contacts/AddFriendPage.qml
    features/contacts/SendFriendRequestPage.qml
)

# The user's own QR card and the camera scanner.
target_sources(brevant_client PRIVATE
    features/contacts/qr_code_page_controller.cpp features/contacts/qr_code_page_controller.h
    features/contacts/scan_page_controller.cpp features/contacts/scan_page_controller.h
)
list(APPEND brevant_qml_files
    features/contacts/QRCodePage.qml
    features/contacts/ScanPage.qml
)
