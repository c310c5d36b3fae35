# The format check against a small tree of its own, under the project's .clang-format: a tree
# written as clang-format writes it passes, and an unbraced body or a stray indent fails, naming
# the file. cmake -DCHECKER=<check_format.cmake> -DSTYLE=<.clang-format> -DCLANG_FORMAT=<clang-format>
# -DWORK_DIR=<scratch folder> -P format_refusals.cmake
cmake_minimum_required(VERSION 3.25)

# Each case: the one file's contents and what the check must say ("" = it must pass).
set(contents_kept "int sign(int x) {\n    if (x < 0) {\n        return -1;\n    }\n    return 1;\n}\n")
set(expected_kept "")
set(contents_unbraced_if "int sign(int x) {\n    if (x < 0)\n        return -1;\n    return 1;\n}\n")
set(expected_unbraced_if "jobs/f.cpp")
set(contents_unbraced_for "void f(int* p) {\n    for (int i = 0; i < 4; ++i)\n        p[i] = 0;\n}\n")
set(expected_unbraced_for "jobs/f.cpp")
set(contents_indent "int sign(int x) {\n  return x;\n}\n")
set(expected_indent "jobs/f.cpp")

set(failures 0)
foreach(name kept unbraced_if unbraced_for indent)
    set(tree "${WORK_DIR}/${name}")
    file(REMOVE_RECURSE "${tree}")
    configure_file("${STYLE}" "${tree}/.clang-format" COPYONLY)
    file(WRITE "${tree}/jobs/f.cpp" "${contents_${name}}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${tree} -DCLANG_FORMAT=${CLANG_FORMAT}
        -P "${CHECKER}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(expected_${name} STREQUAL "" AND NOT status EQUAL 0)
        message(SEND_ERROR "${name}: a formatted tree failed:\n${err}")
        math(EXPR failures "${failures} + 1")
    elseif(NOT expected_${name} STREQUAL "" AND (status EQUAL 0 OR NOT err MATCHES "${expected_${name}}"))
        message(SEND_ERROR "${name}: expected a failure naming ${expected_${name}}, got status ${status}:\n${err}")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()
if(failures GREATER 0)
    message(FATAL_ERROR "${failures} format check cases wrong")
endif()
