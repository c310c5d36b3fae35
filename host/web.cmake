# The web view control and the desktop's opener for web addresses (Qt WebEngine).
add_library(host_web STATIC
    ${CMAKE_CURRENT_LIST_DIR}/web_view.h ${CMAKE_CURRENT_LIST_DIR}/web_view.cpp
    ${CMAKE_CURRENT_LIST_DIR}/url_opener.h ${CMAKE_CURRENT_LIST_DIR}/url_opener.cpp
)
target_include_directories(host_web PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(host_web PUBLIC Qt6::Widgets Qt6::WebEngineWidgets)
vaultrix_warnings(host_web)
