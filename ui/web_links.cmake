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

# The panel compares the address the engine reports byte for byte with the ad page's, and the
# engine writes hosts in lower case and drops the default port: an ad host in another spelling
# would never match, and the panel would hand its own page to the browser on every load.
string(TOLOWER "${VAULTRIX_AD_HOST}" vaultrix_ad_host_lower)
if(NOT VAULTRIX_AD_HOST STREQUAL vaultrix_ad_host_lower OR VAULTRIX_AD_HOST MATCHES ":80$|[/ ]|^$")
    message(FATAL_ERROR "VAULTRIX_AD_HOST must be a host name in lower case, with a port other than 80 if any: "
                        "'${VAULTRIX_AD_HOST}'")
endif()

add_library(web_links STATIC ${CMAKE_CURRENT_LIST_DIR}/web_links.h ${CMAKE_CURRENT_LIST_DIR}/web_links.cpp)
target_include_directories(web_links PUBLIC ${PROJECT_SOURCE_DIR})
vaultrix_web_host_definitions(web_links)
vaultrix_warnings(web_links)
