# The ad panel's navigation handler and the web links, on the hosts chosen at configure time.
add_library(web_links STATIC ${CMAKE_CURRENT_LIST_DIR}/web_links.h ${CMAKE_CURRENT_LIST_DIR}/web_links.cpp)
target_include_directories(web_links PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(web_links PRIVATE
    VAULTRIX_AD_HOST="${VAULTRIX_AD_HOST}"
    VAULTRIX_SITE_HOST="${VAULTRIX_SITE_HOST}"
    VAULTRIX_ALTERNATE_SITE_HOST="${VAULTRIX_ALTERNATE_SITE_HOST}"
)
vaultrix_warnings(web_links)

add_executable(ad_panel_tests ${CMAKE_CURRENT_LIST_DIR}/tests/ad_panel_tests.cpp
                              ${CMAKE_CURRENT_LIST_DIR}/tests/loopback_server.h)
target_link_libraries(ad_panel_tests PRIVATE web_links host_web Qt6::Network Qt6::Test)
vaultrix_warnings(ad_panel_tests)
add_test(NAME ad_panel_tests COMMAND xvfb-run -a $<TARGET_FILE:ad_panel_tests>)
set_tests_properties(ad_panel_tests PROPERTIES ENVIRONMENT "${VAULTRIX_TEST_ENV}" TIMEOUT 120)
