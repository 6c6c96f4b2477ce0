# No checkout path in the compile definitions.
#
# The compiler cache is shared between checkouts (CCACHE_BASEDIR rewrites the
# paths of the compile lines' files and include folders, not the texts of
# -D definitions), so a definition that holds the source or build folder's
# absolute path makes its file miss the cache in every other clone.
# brevant_check_compile_paths(), called once at the end of the top-level
# CMakeLists.txt, stops the configure naming each such definition. Give a test
# such a path relative to its executable's folder instead:
#     "NAME=\"$<PATH:RELATIVE_PATH,${CMAKE_SOURCE_DIR}/...,$<TARGET_FILE_DIR:target>>\""
# and make it absolute again with fromTestExecutableFolder() (tests/support/build_paths.h).

function(_brevant_absolute_definitions definitions where result_var)
    set(result ${${result_var}})
    foreach(definition IN LISTS definitions)
        if(definition MATCHES "\\$<PATH:RELATIVE_PATH,")
            continue()
        endif()
        string(FIND "${definition}" "${CMAKE_SOURCE_DIR}" in_source)
        string(FIND "${definition}" "${CMAKE_BINARY_DIR}" in_build)
        if(NOT in_source EQUAL -1 OR NOT in_build EQUAL -1 OR definition MATCHES "\\$<TARGET_[A-Z_]*FILE")
            list(APPEND result "  ${where}: ${definition}")
        endif()
    endforeach()
    set(${result_var} ${result} PARENT_SCOPE)
endfunction()

function(_brevant_check_compile_paths_directory dir result_var)
    set(result ${${result_var}})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
            continue()
        endif()
        get_target_property(definitions ${target} COMPILE_DEFINITIONS)
        if(definitions)
            _brevant_absolute_definitions("${definitions}" "target ${target}" result)
        endif()
        get_target_property(sources ${target} SOURCES)
        get_target_property(source_dir ${target} SOURCE_DIR)
        foreach(source IN LISTS sources)
            if(source MATCHES "\\$<")
                continue()
            endif()
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
            get_source_file_property(definitions ${path} TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
            if(definitions)
                file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${path})
                _brevant_absolute_definitions("${definitions}" "${relative} (${target})" result)
            endif()
        endforeach()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        _brevant_check_compile_paths_directory(${subdir} result)
    endforeach()
    set(${result_var} ${result} PARENT_SCOPE)
endfunction()

function(brevant_check_compile_paths)
    set(found "")
    _brevant_check_compile_paths_directory(${CMAKE_SOURCE_DIR} found)
    if(found)
        list(JOIN found "\n" lines)
        message(FATAL_ERROR "These compile definitions hold an absolute path of this checkout, so their "
                            "files miss the compiler cache in every other clone (see cmake/BrevantPaths.cmake "
                            "for the relative form):\n${lines}")
    endif()
endfunction()
