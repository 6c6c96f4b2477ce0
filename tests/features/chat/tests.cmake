# Tests of features/chat: brevant_add_test(...)
