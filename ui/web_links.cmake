# The ad panel's navigation handler and the web links, on the hosts chosen at configure time.
add_library(web_links STATIC ${CMAKE_CURRENT_LIST_DIR}/web_links.h ${CMAKE_CURRENT_LIST_DIR}/web_links.cpp)
target_include_directories(web_links PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(web_links PRIVATE
    VAULTRIX_AD_HOST="${VAULTRIX_AD_HOST}"
    VAULTRIX_SITE_HOST="${VAULTRIX_SITE_HOST}"
    VAULTRIX_ALTERNATE_SITE_HOST="${VAULTRIX_ALTERNATE_SITE_HOST}"
)
vaultrix_warnings(web_links)
