# Tests of features/crm: brevant_add_test(...)
brevant_add_test(tst_crm_user_stores SOURCES tst_crm_user_stores.cpp LABELS unit)
# The offline flag and the drafts' automatic passes, over a scripted connectivity.
brevant_add_test(tst_crm_offline_provider SOURCES tst_crm_offline_provider.cpp LABELS unit)
brevant_add_test(tst_crm_draft_auto_flush SOURCES tst_crm_draft_auto_flush.cpp LABELS unit)
