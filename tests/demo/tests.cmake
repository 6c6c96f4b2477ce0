# The demo server: what a new user tries the client with.
brevant_add_test(tst_demo_server SOURCES tst_demo_server.cpp LIBS brevant_demo_server LABELS integration)
