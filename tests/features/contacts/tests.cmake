# Tests of features/contacts: brevant_add_test(...)
