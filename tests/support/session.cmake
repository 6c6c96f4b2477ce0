# The fake server's user and session paths: target_sources(brevant_test_support PRIVATE ...)
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/gated_secure_store.cpp ${CMAKE_CURRENT_LIST_DIR}/gated_secure_store.h
    ${CMAKE_CURRENT_LIST_DIR}/api_error_text.h
    ${CMAKE_CURRENT_LIST_DIR}/session_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/session_fixture.h
    ${CMAKE_CURRENT_LIST_DIR}/image_scene_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/image_scene_fixture.h
)
# The session state provider over the fake server.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/auth_session_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/auth_session_fixture.h
)
# The root view as the process loads it, over that session state.
target_sources(brevant_test_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/theme_gate.cpp ${CMAKE_CURRENT_LIST_DIR}/theme_gate.h
    ${CMAKE_CURRENT_LIST_DIR}/root_view_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/root_view_fixture.h
)
