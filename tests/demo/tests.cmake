# The demo server: what a new user tries the client with.
brevant_add_test(tst_demo_server SOURCES tst_demo_server.cpp LIBS brevant_demo_server LABELS integration)
# The demo's tags: the three kinds of catalogue and contacts to count.
brevant_add_test(tst_demo_tags SOURCES tst_demo_tags.cpp LIBS brevant_demo_server LABELS integration)
# The one-to-one chat's contact answers calls.
brevant_add_test(tst_demo_call_peer SOURCES tst_demo_call_peer.cpp LIBS brevant_demo_server LABELS integration)
# The project group's members answer a group call; the sample group's call is under way.
brevant_add_test(tst_demo_group_calls SOURCES tst_demo_group_calls.cpp LIBS brevant_demo_server LABELS integration)

# A new user's road through the demo as assistive technology walks it:
# scripts/run --demo on a desktop session of the test's own with an
# accessibility bus, driven over AT-SPI only.
brevant_add_test(tst_demo_road SOURCES tst_demo_road.cpp LABELS gui integration TIMEOUT 240)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tst_demo_road.cpp PROPERTIES
    COMPILE_DEFINITIONS "BREVANT_SOURCE_DIR=\"$<PATH:RELATIVE_PATH,${CMAKE_SOURCE_DIR},$<TARGET_FILE_DIR:tests_demo>>\";BREVANT_BUILD_DIR=\"$<PATH:RELATIVE_PATH,${CMAKE_BINARY_DIR},$<TARGET_FILE_DIR:tests_demo>>\"")
add_dependencies(tests_demo brevant brevant-demo-server)
