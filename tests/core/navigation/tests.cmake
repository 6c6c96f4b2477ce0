
brevant_add_test(tst_custom_navigator SOURCES tst_custom_navigator.cpp LABELS unit)
brevant_add_test(tst_app_routes SOURCES tst_app_routes.cpp LABELS unit)
