# The ad panel and the web links. web_links_tests needs no Qt; ad_panel_tests runs the main
# window with its web view on the real engine under a virtual X server.
add_executable(web_links_tests web_links_tests.cpp)
target_link_libraries(web_links_tests PRIVATE web_links GTest::gtest_main)
vaultrix_web_host_definitions(web_links_tests)
vaultrix_warnings(web_links_tests)
add_test(NAME web_links_tests COMMAND web_links_tests)
set_tests_properties(web_links_tests PROPERTIES ENVIRONMENT "${VAULTRIX_TEST_ENV}")

add_executable(ad_panel_tests ad_panel_tests.cpp loopback_server.h window_test_support.h)
target_link_libraries(ad_panel_tests PRIVATE ui host vaultrix_resources Qt6::Network Qt6::Test Qt6::Widgets)
vaultrix_web_host_definitions(ad_panel_tests)
vaultrix_warnings(ad_panel_tests)
add_test(NAME ad_panel_tests COMMAND xvfb-run -a $<TARGET_FILE:ad_panel_tests>)
set_tests_properties(ad_panel_tests PROPERTIES ENVIRONMENT "${VAULTRIX_TEST_ENV}" TIMEOUT 120)
