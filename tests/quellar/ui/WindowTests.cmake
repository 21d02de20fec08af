# Included by tests/CMakeLists.txt, in whose folder the window tests share window_test_pch.
add_window_test(quellar_window_tests ${CMAKE_CURRENT_LIST_DIR}/QuellarWindowTest.cpp)
target_link_libraries(quellar_window_tests PRIVATE quellar_ui)

add_window_test(quellar_version_tests ${CMAKE_CURRENT_LIST_DIR}/QuellarVersionTest.cpp)
target_link_libraries(quellar_version_tests PRIVATE quellar_ui)

# Not a test: pictures of the Quellar window and its version dialog against small WHOIS
# servers, for the README (run under xvfb-run).
add_executable(quellar_screenshot ${CMAKE_CURRENT_LIST_DIR}/QuellarScreenshot.cpp)
quellar_window_target(quellar_screenshot)
target_link_libraries(quellar_screenshot PRIVATE quellar_ui test_support)
