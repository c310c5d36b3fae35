# Fails when a source file is not as clang-format would write it under the tree's .clang-format:
# cmake -DSOURCE_DIR=<tree> -DCLANG_FORMAT=<clang-format> -P check_format.cmake
# Reads the .h, .c and .cpp files below SOURCE_DIR, leaving out hidden folders and build folders
# (build*), and names every file that differs.
cmake_minimum_required(VERSION 3.25)

foreach(variable SOURCE_DIR CLANG_FORMAT)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "${variable} is not set")
    endif()
endforeach()

file(GLOB tops RELATIVE "${SOURCE_DIR}" LIST_DIRECTORIES true "${SOURCE_DIR}/*")
set(sources "")
foreach(top IN LISTS tops)
    if(IS_DIRECTORY "${SOURCE_DIR}/${top}" AND NOT top MATCHES "^(\\.|build)")
        file(GLOB_RECURSE found "${SOURCE_DIR}/${top}/*.h" "${SOURCE_DIR}/${top}/*.c" "${SOURCE_DIR}/${top}/*.cpp")
        list(APPEND sources ${found})
    endif()
endforeach()
if(NOT sources)
    message(FATAL_ERROR "no sources below ${SOURCE_DIR}")
endif()

execute_process(COMMAND "${CLANG_FORMAT}" --dry-run -Werror --style=file ${sources}
    RESULT_VARIABLE status ERROR_VARIABLE complaints)
if(NOT status EQUAL 0)
    string(REGEX MATCHALL "[^\n]*: error: code should be clang-formatted" lines "${complaints}")
    list(LENGTH sources checked)
    message(FATAL_ERROR "${complaints}\nNot as clang-format writes them (${checked} files checked); "
        "run: ${CLANG_FORMAT} -i <file>")
endif()
list(LENGTH sources checked)
message(STATUS "format: ${checked} files as clang-format writes them")
