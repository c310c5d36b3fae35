# Fails when a source file includes a header from a folder that tools/include_layers.txt does
# not allow it: cmake -DSOURCE_DIR=<tree> [-DLAYERS=<table>] -P check_include_layers.cmake
# Reads every `#include "..."` line of the .h, .c and .cpp files below SOURCE_DIR, leaving out
# hidden folders and build folders (build*).
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
if(NOT DEFINED LAYERS)
    set(LAYERS "${CMAKE_CURRENT_LIST_DIR}/include_layers.txt")
endif()

# The table: folder -> allowed_<folder> (a list of top folders).
set(folders "")
file(STRINGS "${LAYERS}" rows)
foreach(row IN LISTS rows)
    string(REGEX REPLACE "#.*" "" row "${row}")
    string(STRIP "${row}" row)
    if(row STREQUAL "")
        continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" row "${row}")
    list(POP_FRONT row folder)
    list(APPEND folders "${folder}")
    set("allowed_${folder}" ${row})
endforeach()

file(GLOB tops RELATIVE "${SOURCE_DIR}" LIST_DIRECTORIES true "${SOURCE_DIR}/*")
set(sources "")
foreach(top IN LISTS tops)
    if(IS_DIRECTORY "${SOURCE_DIR}/${top}" AND NOT top MATCHES "^(\\.|build)")
        file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${top}/*.h" "${SOURCE_DIR}/${top}/*.c"
            "${SOURCE_DIR}/${top}/*.cpp")
        list(APPEND sources ${found})
    endif()
endforeach()

set(wrong 0)
set(checked 0)
foreach(source IN LISTS sources)
    get_filename_component(folder "${source}" DIRECTORY)
    if(NOT folder IN_LIST folders)
        message(SEND_ERROR "${source}: its folder ${folder}/ has no row in ${LAYERS}")
        math(EXPR wrong "${wrong} + 1")
        continue()
    endif()
    string(REGEX REPLACE "/.*" "" own "${folder}")
    file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
        math(EXPR checked "${checked} + 1")
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
        if(NOT header MATCHES "/")
            continue() # beside the including file
        endif()
        string(REGEX REPLACE "/.*" "" target_folder "${header}")
        if(NOT target_folder STREQUAL own AND NOT target_folder IN_LIST "allowed_${folder}")
            message(SEND_ERROR "${source}: includes \"${header}\", but ${folder}/ may include only from "
                "${own}/ and: ${allowed_${folder}}")
            math(EXPR wrong "${wrong} + 1")
        endif()
    endforeach()
endforeach()

list(LENGTH sources files)
message(STATUS "${files} files, ${checked} includes, ${wrong} against the layers")
