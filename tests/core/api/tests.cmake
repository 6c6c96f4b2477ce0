brevant_add_test(tst_api_urls SOURCES tst_api_urls.cpp LABELS unit)
brevant_add_test(tst_api_service SOURCES tst_api_service.cpp LABELS integration)
brevant_add_test(tst_api_reply SOURCES tst_api_reply.cpp LABELS unit)
brevant_add_test(tst_auth_api SOURCES tst_auth_api.cpp LABELS integration)
brevant_add_test(tst_user_api SOURCES tst_user_api.cpp LABELS integration)
# The Content-Range header of file downloads.
brevant_add_test(tst_content_range SOURCES tst_content_range.cpp LABELS unit)

# Uploads: the digest request and the multipart form against the fake server.
brevant_add_test(tst_file_api SOURCES tst_file_api.cpp LABELS integration)

# The chat's conversation calls and the reply check of every chat call against the fake server.
brevant_add_test(tst_chat_api SOURCES tst_chat_api.cpp LABELS integration)
# The contact list and friend request list calls against the fake server.
brevant_add_test(tst_contact_api SOURCES tst_contact_api.cpp LABELS integration)

# The message, report and conversation calls: bodies in order, the reply
# check, the records the replies carry, and the "newMessage" frame.
brevant_add_test(tst_ordered_json_object SOURCES tst_ordered_json_object.cpp LABELS unit)
brevant_add_test(tst_message_api_replies SOURCES tst_message_api_replies.cpp LABELS unit)
brevant_add_test(tst_message_api SOURCES tst_message_api.cpp LABELS integration)
brevant_add_test(tst_new_message_frame SOURCES tst_new_message_frame.cpp LABELS integration)
