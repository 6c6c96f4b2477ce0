brevant_add_test(tst_iso_date_time SOURCES tst_iso_date_time.cpp LABELS unit)
brevant_add_test(tst_user_settings SOURCES tst_user_settings.cpp json_literal.h LABELS unit)
brevant_add_test(tst_user_model SOURCES tst_user_model.cpp json_literal.h LABELS unit)
brevant_add_test(tst_message_model SOURCES tst_message_model.cpp json_literal.h LABELS unit)
# History pages read from their text, against the generic reader.
brevant_add_test(tst_message_page_reader SOURCES tst_message_page_reader.cpp LABELS unit)
brevant_add_test(tst_message_content SOURCES tst_message_content.cpp json_literal.h LABELS unit)
brevant_add_test(tst_conversation_model SOURCES tst_conversation_model.cpp json_literal.h LABELS unit)
brevant_add_test(tst_contact_model SOURCES tst_contact_model.cpp json_literal.h LABELS unit)
brevant_add_test(tst_message_preview SOURCES tst_message_preview.cpp json_literal.h LABELS unit)

# Cache categories and file records.
brevant_add_test(tst_cache_records SOURCES tst_cache_records.cpp LABELS unit)

# Cloud-drive entries: the server's keys in, the model's own names out.
brevant_add_test(tst_cloud_file_model SOURCES tst_cloud_file_model.cpp json_literal.h LABELS unit)
