# Tests of features/auth: brevant_add_test(...)
