# Install steps shared by the folders, in the forms a Debian package wants.

# Installs a manual page compressed with gzip -9n (no name, no time stamp, as dpkg does it).
function(vaultrix_install_manual_page page section)
    get_filename_component(name "${page}" NAME)
    vaultrix_gzip("${CMAKE_CURRENT_SOURCE_DIR}/${page}" "${CMAKE_CURRENT_BINARY_DIR}/${name}.gz" compressed)
    install(FILES "${compressed}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man${section}")
endfunction()

# Compresses `input` into `output` when the build runs; sets `result_variable` to `output`.
function(vaultrix_gzip input output result_variable)
    get_filename_component(name "${output}" NAME)
    set(copy "${CMAKE_CURRENT_BINARY_DIR}/gzip/${name}")
    string(REGEX REPLACE "\\.gz$" "" copy "${copy}")
    add_custom_command(OUTPUT "${output}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/gzip"
        COMMAND "${CMAKE_COMMAND}" -E copy "${input}" "${copy}"
        COMMAND gzip -9nf "${copy}"
        COMMAND "${CMAKE_COMMAND}" -E rename "${copy}.gz" "${output}"
        DEPENDS "${input}"
        VERBATIM)
    string(MAKE_C_IDENTIFIER "gzip_${name}" target)
    add_custom_target(${target} ALL DEPENDS "${output}")
    set(${result_variable} "${output}" PARENT_SCOPE)
endfunction()
