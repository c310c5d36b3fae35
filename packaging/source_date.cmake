# Read by cpack before it builds a package (CPACK_PROJECT_CONFIG_FILE). cpack stamps the ar and
# tar entries with SOURCE_DATE_EPOCH when it is set; unset, it is set here to the time of the
# checkout's last commit, so that two builds of one commit give byte-identical packages. Outside
# a git checkout it stays unset and the entries take the time of the build.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    find_program(VAULTRIX_GIT git)
    if(VAULTRIX_GIT)
        execute_process(COMMAND "${VAULTRIX_GIT}" -C "${CPACK_VAULTRIX_SOURCE_DIR}" log -1 --format=%ct
            OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_result)
        if(git_result EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
            set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
        endif()
    endif()
endif()
