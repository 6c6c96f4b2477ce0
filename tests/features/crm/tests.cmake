# Tests of features/crm: brevant_add_test(...)
