# Zips the staged files in a fixed order with fixed modes and times: the commit's time
# (SOURCE_DATE_EPOCH when set, else the last commit's, else a fixed day).
# cmake -DSTAGE=<folder> -DZIP=<file.zip> -DSOURCE_DIR=<tree> -P make_zip.cmake
cmake_minimum_required(VERSION 3.25)
set(files README.txt LICENSE.txt vaultrix-cli.exe)
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
    execute_process(COMMAND git -C "${SOURCE_DIR}" log -1 --format=%ct OUTPUT_VARIABLE epoch
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT epoch MATCHES "^[0-9]+$")
    set(epoch 1767225600) # 2026-01-01
endif()
foreach(file IN LISTS files)
    file(CHMOD "${STAGE}/${file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
# Info-ZIP's zip with -X keeps nothing but the DOS time of each file, and that in UTC here: the
# archive of libarchive (cmake -E tar) also holds the access times of the staged files.
find_program(ZIP_PROGRAM zip REQUIRED)
find_program(TOUCH_PROGRAM touch REQUIRED)
execute_process(COMMAND ${TOUCH_PROGRAM} -d "@${epoch}" ${files} WORKING_DIRECTORY "${STAGE}" COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE "${ZIP}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP_PROGRAM} -X -q "${ZIP}" ${files}
    WORKING_DIRECTORY "${STAGE}" COMMAND_ERROR_IS_FATAL ANY)
