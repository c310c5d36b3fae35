# The ad panel's navigation handler and the web links, on the hosts chosen at configure time.

# Gives `target` the three configured hosts as VAULTRIX_AD_HOST, VAULTRIX_SITE_HOST and
# VAULTRIX_ALTERNATE_SITE_HOST (string literals).
function(vaultrix_web_host_definitions target)
    target_compile_definitions(${target} PRIVATE
        VAULTRIX_AD_HOST="${VAULTRIX_AD_HOST}"
        VAULTRIX_SITE_HOST="${VAULTRIX_SITE_HOST}"
        VAULTRIX_ALTERNATE_SITE_HOST="${VAULTRIX_ALTERNATE_SITE_HOST}"
    )
endfunction()

add_library(web_links STATIC ${CMAKE_CURRENT_LIST_DIR}/web_links.h ${CMAKE_CURRENT_LIST_DIR}/web_links.cpp)
target_include_directories(web_links PUBLIC ${PROJECT_SOURCE_DIR})
vaultrix_web_host_definitions(web_links)
vaultrix_warnings(web_links)
