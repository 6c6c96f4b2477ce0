# Tests of features/office: brevant_add_test(...)
brevant_add_test(tst_office_api SOURCES tst_office_api.cpp LABELS integration)
brevant_add_test(tst_announcement_provider SOURCES tst_announcement_provider.cpp LABELS integration)
brevant_add_test(tst_notification_provider SOURCES tst_notification_provider.cpp LABELS integration)
# The announcement records and the texts of their cards.
brevant_add_test(tst_announcement_records SOURCES tst_announcement_records.cpp LABELS unit)
# The announcement list page over the fake server.
brevant_add_test(tst_announcement_list_page SOURCES tst_announcement_list_page.cpp LABELS integration)
