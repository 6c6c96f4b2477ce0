# brevant_add_test(<name> SOURCES <files...> [LABELS unit|integration|gui|benchmark ...] [TIMEOUT <s>])
#
# Called from a test folder's tests.cmake, which tests/CMakeLists.txt includes.
# One Qt Test executable, registered with CTest. Tests run headless on the
# offscreen platform; "gui" tests get the X server that scripts/test starts.
function(brevant_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LABELS;LIBS" ${ARGN})
    if(NOT ARG_LABELS)
        set(ARG_LABELS unit)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()

    # Sources are named relative to the tests.cmake that lists them.
    list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
    qt_add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE brevant_test_support brevant_client brevant_clientplugin Qt6::Test ${ARG_LIBS})
    # Every test shares the support library's precompiled headers (same flags).
    target_precompile_headers(${name} REUSE_FROM brevant_test_support)
    add_test(NAME ${name} COMMAND ${name})

    if("gui" IN_LIST ARG_LABELS)
        set(platform xcb)
    else()
        set(platform offscreen)
    endif()
    set_tests_properties(${name} PROPERTIES
        LABELS "${ARG_LABELS}"
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=${platform};LC_NUMERIC=C;QT_LOGGING_RULES=qt.qpa.*=false")
endfunction()
