# The fake server's client-configuration path: target_sources(brevant_test_support PRIVATE ...)
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/fake_client_config_routes.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_client_config_routes.h
)
