# The office fixture: target_sources(brevant_test_support PRIVATE ...)
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/office_fixture.h
)
