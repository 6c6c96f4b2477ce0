# The fake server's office paths: target_sources(brevant_test_support PRIVATE ...)
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/fake_office_routes.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_office_routes.h
    ${CMAKE_CURRENT_LIST_DIR}/office_fixture.h
)
