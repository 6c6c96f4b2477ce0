# Tests of features/contacts: brevant_add_test(...)
# The contact store over the fake server: sync, friend requests, events, reads.
brevant_add_test(tst_contact_provider SOURCES tst_contact_provider.cpp LABELS integration)
