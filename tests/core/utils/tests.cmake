brevant_add_test(tst_logger SOURCES tst_logger.cpp LABELS unit)
brevant_add_test(tst_date_time_formatting SOURCES tst_date_time_formatting.cpp LABELS unit)
brevant_add_test(tst_conversation_ids SOURCES tst_conversation_ids.cpp LABELS unit)
brevant_add_test(tst_input_checks SOURCES tst_input_checks.cpp LABELS unit)
brevant_add_test(tst_storage_service SOURCES tst_storage_service.cpp LABELS unit)
brevant_add_test(tst_device_service SOURCES tst_device_service.cpp LABELS unit)
brevant_add_test(tst_cache_envelope SOURCES tst_cache_envelope.cpp LABELS unit)
# The process's private temporary folder.
brevant_add_test(tst_temp_directory SOURCES tst_temp_directory.cpp LABELS unit)

# The signed-in guard of pages.
brevant_add_test(tst_check_login_status SOURCES tst_check_login_status.cpp LABELS integration)

# Servers on the local network.
brevant_add_test(tst_network_scanner SOURCES tst_network_scanner.cpp LABELS integration)

# The application's QR codes: their texts, acting on them against the fake
# server, and codes in pictures.
brevant_add_test(tst_qr_code_service SOURCES tst_qr_code_service.cpp LABELS integration)

# Camera and microphone requests, answered through the real dialogs.
brevant_add_test(tst_permission_manager SOURCES tst_permission_manager.cpp LABELS unit)
