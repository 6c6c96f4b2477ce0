# Tests of features/crm: brevant_add_test(...)
brevant_add_test(tst_crm_user_stores SOURCES tst_crm_user_stores.cpp LABELS unit)
