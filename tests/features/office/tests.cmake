# Tests of features/office: brevant_add_test(...)
brevant_add_test(tst_office_api SOURCES tst_office_api.cpp LABELS integration)
brevant_add_test(tst_announcement_provider SOURCES tst_announcement_provider.cpp LABELS integration)
brevant_add_test(tst_notification_provider SOURCES tst_notification_provider.cpp LABELS integration)
