# The include check against small trees of its own: a tree that keeps the layers passes, and an
# include up the layers, a folder the table does not know, or a system header outside the
# platform layer's halves and the Linux-only folders fails, naming the file and the header.
# cmake -DCHECKER=<check_include_layers.cmake> -DWORK_DIR=<scratch folder> -P include_layers_refusals.cmake
cmake_minimum_required(VERSION 3.25)

# Writes the files `contents` names ("path=line;path=line"), each holding its one line.
function(write_tree root contents)
    file(REMOVE_RECURSE "${root}")
    foreach(entry IN LISTS contents)
        string(REGEX MATCH "^[^=]*" path "${entry}")
        string(REGEX REPLACE "^[^=]*=" "" line "${entry}")
        file(WRITE "${root}/${path}" "${line}\n")
    endforeach()
endfunction()

set(kept_layers
    "cipher/des.h=#include <cstdint>"
    "jobs/job.cpp=#include \"cipher/des.h\""
    "jobs/tests/job_test.cpp=#include \"jobs/job.h\""
    "ui/window.cpp=#include \"jobs/job.h\""
    "ui/tests/window_test.cpp=#include \"window_test_support.h\""
    "platform/posix/file.cpp=#include <unistd.h>"
    "platform/windows/file.cpp=#include <windows.h>"
    "jobs/tests/stat_test.cpp=#include <sys/stat.h>"
    "build/generated.cpp=#include \"ui/window.h\"")

set(failures 0)
# case name | files added to the kept tree | what the check must say ("" = must pass)
foreach(case
        "kept|| "
        "upward|jobs/upward.cpp=#include \"ui/main_window.h\"|jobs/upward.cpp: includes \"ui/main_window.h\""
        "up_from_cipher|cipher/rc4.cpp=  #  include \"jobs/job_types.h\" // spaced|cipher/rc4.cpp: includes \"jobs/job_types.h\""
        "tests_up|jobs/tests/t.cpp=#include \"host/qt_host.h\"|jobs/tests/t.cpp: includes \"host/qt_host.h\""
        "unknown_folder|plugins/p.cpp=#include \"jobs/job.h\"|plugins/p.cpp: its folder plugins/ has no row"
        "posix_in_jobs|jobs/output.cpp=#include <unistd.h>|jobs/output.cpp: includes the system header <unistd.h>"
        "sys_in_cli|cli/run.cpp=  #  include <sys/stat.h> // spaced|cli/run.cpp: includes the system header <sys/stat.h>"
        "windows_in_cli|cli/main.cpp=#include <windows.h>|cli/main.cpp: includes the system header <windows.h>"
        "in_platform_header|platform/file.h=#include <fcntl.h>|platform/file.h: includes the system header <fcntl.h>"
        "beside_platform|platforms/p.cpp=#include <io.h>|platforms/p.cpp: its folder platforms/ has no row")
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 name)
    list(GET fields 1 added)
    list(GET fields 2 expected)
    string(STRIP "${expected}" expected)
    set(tree "${WORK_DIR}/${name}")
    set(files ${kept_layers})
    if(NOT added STREQUAL "")
        list(APPEND files "${added}")
    endif()
    write_tree("${tree}" "${files}")
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CHECKER}
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(REGEX REPLACE "[ \t\n]+" " " said "${out}${err}")
    if(expected STREQUAL "")
        if(NOT status EQUAL 0)
            message(SEND_ERROR "${name}: a tree that keeps the layers failed: ${said}")
        endif()
    elseif(status EQUAL 0)
        message(SEND_ERROR "${name}: the check passed; it must fail with '${expected}'")
    else()
        string(FIND "${said}" "${expected}" at)
        if(at EQUAL -1)
            message(SEND_ERROR "${name}: the check failed without saying '${expected}': ${said}")
        endif()
    endif()
endforeach()
