# Included by tests/CMakeLists.txt, in whose folder the window tests share window_test_pch.
add_window_test(tavrine_window_tests ${CMAKE_CURRENT_LIST_DIR}/TavrineWindowTest.cpp)
target_link_libraries(tavrine_window_tests PRIVATE tavrine_ui)

# Not a test: a picture of the window after one run, for reviews (run under xvfb-run).
add_executable(tavrine_screenshot ${CMAKE_CURRENT_LIST_DIR}/TavrineScreenshot.cpp)
quellar_window_target(tavrine_screenshot)
target_link_libraries(tavrine_screenshot PRIVATE tavrine_ui)
