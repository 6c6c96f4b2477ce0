# brevant_add_test(<name> SOURCES <files...> [LABELS unit|integration|gui|benchmark ...] [TIMEOUT <s>] [LIBS <targets...>] [NETNS] [ONE_PASS])
#
# Called from a test folder's tests.cmake, which tests/CMakeLists.txt includes.
# <name> is the test file's base name (tst_api_urls for tst_api_urls.cpp); the
# file registers its class with BREVANT_TEST_MAIN, BREVANT_TEST_GUILESS_MAIN or
# BREVANT_TEST_APPLESS_MAIN (test_registry.h).
#
# The test classes of one folder share one executable, named after the folder
# (tests/core/api gives tests_core_api): fewer links, moc runs and precompiled
# header loads than one executable per class. CTest still runs each class in a
# process of its own (`tests_core_api tst_api_urls`), under its own name and
# labels, so `ctest -R` and `ctest -L` select as before. Tests run headless on
# the offscreen platform; "gui" tests get the X server that scripts/test starts.
#
# ONE_PASS (benchmarks): under ctest each QBENCHMARK block runs once
# (Qt Test's -iterations 1) instead of Qt's repeats until the figure is long
# enough, each repeat running the whole test function again; the benchmark
# still runs its code and its checks. BREVANT_BENCH_FULL=1 measures as Qt does.
#
# Tests and their support build without optimisation or debug information:
# they are compiled far more often than they run. Benchmarks measure, so the
# benchmark folder builds optimised, as the client itself does.

# BREVANT_TEST_LAUNCHER (a command and its arguments, a list) runs before
# every test's own command, e.g. to record each test's CPU time:
# -DBREVANT_TEST_LAUNCHER="/usr/bin/time;-a;-o;/tmp/rusage.txt;-f;%e %U %S %C"
set(BREVANT_TEST_LAUNCHER "" CACHE STRING "Command that runs each test's command (empty: none)")

# The refresh rate (Hz) of the gui tests' X servers (tests/support/run_with_x);
# empty: Xvfb's own mode, which Qt takes for 60 Hz.
set(BREVANT_TEST_SCREEN_RATE 30 CACHE STRING "Refresh rate of the gui tests' X servers in Hz (empty: Xvfb's own)")

set(BREVANT_TESTS_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests)
cmake_path(NORMAL_PATH BREVANT_TESTS_DIR)

# Most tests spend their run waiting (timers, animations, a peer's ICE
# checks), not computing. tests/test_costs.txt holds each test's measured
# wall and CPU seconds ("<name> <wall> <cpu>", two decimals); from it every
# test asks ctest for the share of a core it keeps busy, in eighths of a
# core (RESOURCE_GROUPS "cpu:<eighths>", at least one, at most eight), so
# that scripts/test can run more waiting tests at once than there are cores.
# A test not listed there asks for a whole core. scripts/test also seeds
# ctest's cost data from the file, so that the longest tests start first.
file(STRINGS ${BREVANT_TESTS_DIR}/test_costs.txt brevant_test_cost_lines REGEX "^[a-z_0-9]+ [0-9]+\\.[0-9][0-9] [0-9]+\\.[0-9][0-9]$")
foreach(line IN LISTS brevant_test_cost_lines)
    string(REPLACE "." "" line "${line}")
    string(REPLACE " " ";" fields "${line}")
    list(GET fields 0 test)
    list(GET fields 1 wall)
    list(GET fields 2 cpu)
    math(EXPR wall "${wall} + 1")
    # Rounded to the nearest eighth: rounding every share up reserved half an
    # eighth more than the tests use, on average, and left the cores idle.
    math(EXPR eighths "(8 * ${cpu} + ${wall} / 2) / ${wall}")
    if(eighths LESS 1)
        set(eighths 1)
    elseif(eighths GREATER 8)
        set(eighths 8)
    endif()
    set_property(GLOBAL PROPERTY BREVANT_TEST_CPU_EIGHTHS_${test} ${eighths})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${BREVANT_TESTS_DIR}/test_costs.txt)

# The share of a core (in eighths) that <test> asks ctest for; see above.
function(brevant_test_cpu_share test)
    get_property(eighths GLOBAL PROPERTY BREVANT_TEST_CPU_EIGHTHS_${test})
    if(NOT eighths)
        set(eighths 8)
    endif()
    set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS "cpu:${eighths}")
endfunction()

# Flags of everything built only for testing, in the default (Release) build; a
# Debug or sanitizer build keeps its own. The precompiled header is shared by
# the support library and every test folder, so they must agree.
function(brevant_test_compile_flags target)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-O0>)
endfunction()

function(brevant_add_test name)
    cmake_parse_arguments(ARG "NETNS;ONE_PASS" "TIMEOUT" "SOURCES;LABELS;LIBS" ${ARGN})
    if(NOT ARG_LABELS)
        set(ARG_LABELS unit)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()

    file(RELATIVE_PATH folder ${BREVANT_TESTS_DIR} ${CMAKE_CURRENT_LIST_DIR})
    string(REPLACE "/" "_" executable "tests_${folder}")

    if(NOT TARGET ${executable})
        qt_add_executable(${executable})
        # Eight test files to a translation unit, as the client's own sources:
        # names at file scope must differ between the files of a folder.
        set_target_properties(${executable} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${BREVANT_UNITY_BATCH})
        target_link_libraries(${executable} PRIVATE brevant_test_support brevant_client brevant_clientplugin Qt6::Test)
        # The folder's moc collection is empty (each test includes its own
        # .moc); loading the precompiled header for it would cost seconds.
        set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${executable}_autogen/mocs_compilation.cpp
            TARGET_DIRECTORY ${executable} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        if("benchmark" IN_LIST ARG_LABELS)
            # The support library's precompiled header is unoptimised, so
            # benchmarks parse their headers themselves.
            set_property(TARGET ${executable} PROPERTY BREVANT_BENCHMARK ON)
        else()
            brevant_test_compile_flags(${executable})
            target_precompile_headers(${executable} REUSE_FROM brevant_test_support)
        endif()
    endif()

    get_target_property(benchmark ${executable} BREVANT_BENCHMARK)
    if(benchmark AND NOT "benchmark" IN_LIST ARG_LABELS)
        message(FATAL_ERROR "${name}: a folder holds either benchmarks or tests, not both")
    endif()

    # Sources are named relative to the tests.cmake that lists them.
    list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
    target_sources(${executable} PRIVATE ${ARG_SOURCES})
    if(ARG_LIBS)
        target_link_libraries(${executable} PRIVATE ${ARG_LIBS})
    endif()

    set(wrappers ${BREVANT_TEST_LAUNCHER})
    set(lean_rendering "")
    if("gui" IN_LIST ARG_LABELS)
        # Each test on the X server gets a server of its own, so no other
        # test's window takes its focus. Its screen refreshes
        # BREVANT_TEST_SCREEN_RATE times a second: Qt Quick advances its
        # animations by one refresh interval a frame, so at 30 Hz each
        # animation takes half the frames of 60 Hz and ends in the same state
        # (tests/support/x_screen_rate.cpp).
        # Benchmarks keep Xvfb's mode: their figures are per frame at 60 Hz.
        if(BREVANT_TEST_SCREEN_RATE AND TARGET brevant_x_screen_rate AND NOT "benchmark" IN_LIST ARG_LABELS)
            list(APPEND wrappers ${PROJECT_SOURCE_DIR}/tests/support/run_with_x
                 --refresh-rate ${BREVANT_TEST_SCREEN_RATE} $<TARGET_FILE:brevant_x_screen_rate>)
        else()
            list(APPEND wrappers ${PROJECT_SOURCE_DIR}/tests/support/run_with_x)
        endif()
        set(platform xcb)
        if(NOT "benchmark" IN_LIST ARG_LABELS)
            # Mesa's software renderer rasterises on the render thread itself
            # instead of handing each frame's tiles to a pool of threads as
            # large as the CPUs the process may run on: the same pixels for
            # less CPU (5 to 6 % on two cores, more on many).
            set(lean_rendering "LP_NUM_THREADS=0")
        endif()
    else()
        set(platform offscreen)
    endif()
    if(ARG_NETNS)
        # A private network namespace with only loopback up, where the
        # machine allows one.
        list(APPEND wrappers ${PROJECT_SOURCE_DIR}/tests/support/run_in_netns)
        list(APPEND ARG_LABELS netns)
    endif()
    set(environment "QT_QPA_PLATFORM=${platform};LC_NUMERIC=C;QT_LOGGING_RULES=qt.qpa.*=false" ${lean_rendering})
    if(ARG_ONE_PASS)
        list(APPEND environment "BREVANT_BENCH_ONE_PASS=1")
    endif()
    add_test(NAME ${name} COMMAND ${wrappers} $<TARGET_FILE:${executable}> ${name})
    set_tests_properties(${name} PROPERTIES
        LABELS "${ARG_LABELS}"
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "${environment}")
    brevant_test_cpu_share(${name})
endfunction()
