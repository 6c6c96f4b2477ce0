# Tests of features/contacts: brevant_add_test(...)
# The contact store over the fake server: sync, friend requests, events, reads.
brevant_add_test(tst_contact_provider SOURCES tst_contact_provider.cpp LABELS integration)
# Finding a user, through the contact API and the contact store.
brevant_add_test(tst_contact_search SOURCES tst_contact_search.cpp LABELS integration)
