# moc without the compiler's own include folders.
#
# AUTOMOC hands moc every include folder of the target, the compiler's own
# ones among them, and moc then reads the C and C++ libraries' headers (<memory>,
# <vector> and all they include) for every file it is given: about two thirds
# of its time, for the same output. brevant_use_lean_moc(), called once at the
# end of the top-level CMakeLists.txt (and of the fuzz targets'), points every
# AUTOMOC target at a small program (cmake/lean_moc.cpp, built before them)
# that drops those folders before it runs moc, and turns AUTOMOC off for the
# object libraries that hold nothing but compiled resources.
#
# The program also keeps what moc wrote, as ccache keeps compiles: a fresh
# build folder (a clone at another path, CI's checkout) runs moc on every
# header again, about a third of a build whose compiles all come from the
# cache. An entry is found by moc's arguments, the header and the predefined
# macros; it serves while every file moc read for it (its dependency file)
# is unchanged: the project's files by their contents, the system's by size
# and time. Paths below the source root and the build folder are kept
# relative to them, so that every clone shares the entries. They live in
# BREVANT_MOC_CACHE_DIR (default ~/.cache/brevant-moc; entries unused for
# 30 days go); BREVANT_MOC_CACHE=0 runs moc every time. With
# BREVANT_MOC_STATSLOG set, each run appends "hit" or "miss" to that file.

# The program (cmake/lean_moc.cpp) and its settings beside it; the settings
# file is written only when it changes, so that the moc runs stay up to date.
function(_brevant_add_lean_moc target output source_root)
    get_target_property(moc Qt6::moc IMPORTED_LOCATION)
    if(NOT moc)
        get_target_property(configurations Qt6::moc IMPORTED_CONFIGURATIONS)
        list(GET configurations 0 configuration)
        get_target_property(moc Qt6::moc IMPORTED_LOCATION_${configuration})
    endif()
    file(RELATIVE_PATH build_in_source ${source_root} ${CMAKE_BINARY_DIR})
    set(settings "moc ${moc}\nsource ${source_root}\nbuild ${CMAKE_BINARY_DIR}\n")
    string(APPEND settings "build-in-source ${build_in_source}\n")
    foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
        string(APPEND settings "drop -I${dir}\n")
    endforeach()
    file(CONFIGURE OUTPUT ${output}.conf CONTENT "${settings}")

    get_filename_component(name ${output} NAME)
    get_filename_component(dir ${output} DIRECTORY)
    add_executable(${target} ${source_root}/cmake/lean_moc.cpp)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} RUNTIME_OUTPUT_DIRECTORY ${dir}
                                               AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endfunction()

# Whether all the target's sources are compiled resources (qt_target_qml_sources
# and qt_add_resources make one such object library per call): moc has nothing
# to read there, and its step per target costs more than the resource itself.
function(_brevant_only_resources target result)
    get_target_property(sources ${target} SOURCES)
    set(only_resources FALSE)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "/qrc_[^/]*\\.cpp$")
            set(${result} FALSE PARENT_SCOPE)
            return()
        endif()
        set(only_resources TRUE)
    endforeach()
    set(${result} ${only_resources} PARENT_SCOPE)
endfunction()

function(_brevant_lean_moc_directory dir moc moc_target)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "OBJECT_LIBRARY")
            _brevant_only_resources(${target} only_resources)
            if(only_resources)
                set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF)
            endif()
        endif()
        get_target_property(automoc ${target} AUTOMOC)
        get_target_property(executable ${target} AUTOMOC_EXECUTABLE)
        if(automoc AND NOT executable)
            set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${moc})
            set_property(TARGET ${target} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS ${moc_target})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        _brevant_lean_moc_directory(${subdir} ${moc} ${moc_target})
    endforeach()
endfunction()

# brevant_use_lean_moc([SOURCE_ROOT <dir>]): SOURCE_ROOT is the repository's
# root when the project is one of its folders (the fuzz targets' project).
function(brevant_use_lean_moc)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "SOURCE_ROOT" "")
    if(NOT arg_SOURCE_ROOT)
        set(arg_SOURCE_ROOT ${CMAKE_SOURCE_DIR})
    endif()
    set(moc ${CMAKE_BINARY_DIR}/lean-moc)
    _brevant_add_lean_moc(brevant_lean_moc ${moc} ${arg_SOURCE_ROOT})
    _brevant_lean_moc_directory(${CMAKE_SOURCE_DIR} ${moc} brevant_lean_moc)
endfunction()
