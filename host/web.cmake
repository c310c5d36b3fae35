# The web view control and the desktop's opener for web addresses (Qt WebEngine).
add_library(host_web STATIC
    ${CMAKE_CURRENT_LIST_DIR}/web_view.h ${CMAKE_CURRENT_LIST_DIR}/web_view.cpp
    ${CMAKE_CURRENT_LIST_DIR}/url_opener.h ${CMAKE_CURRENT_LIST_DIR}/url_opener.cpp
)
target_include_directories(host_web PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(host_web PUBLIC Qt6::Widgets Qt6::WebEngineWidgets)
vaultrix_warnings(host_web)

add_executable(url_opener_tests ${CMAKE_CURRENT_LIST_DIR}/tests/url_opener_tests.cpp)
target_link_libraries(url_opener_tests PRIVATE host_web Qt6::Test)
vaultrix_warnings(url_opener_tests)
add_test(NAME url_opener_tests COMMAND url_opener_tests)
set_tests_properties(url_opener_tests PROPERTIES ENVIRONMENT "${VAULTRIX_TEST_ENV};QT_QPA_PLATFORM=offscreen")
