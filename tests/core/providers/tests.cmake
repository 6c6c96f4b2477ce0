
# Provider base and theme.
brevant_add_test(tst_base_provider SOURCES tst_base_provider.cpp)
brevant_add_test(tst_theme_provider SOURCES tst_theme_provider.cpp)
# Device list.
brevant_add_test(tst_device_provider SOURCES tst_device_provider.cpp LABELS integration)
# Connection status and the communication facade over the transport.
brevant_add_test(tst_connection_status SOURCES tst_connection_status.cpp LABELS integration)
# The registry of the app-wide providers: made on first lookup, gone in reverse order.
brevant_add_test(tst_app_providers SOURCES tst_app_providers.cpp LABELS unit)
