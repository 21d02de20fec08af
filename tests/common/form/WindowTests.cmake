# Included by tests/CMakeLists.txt, in whose folder the window tests share window_test_pch.
add_window_test(form_tests ${CMAKE_CURRENT_LIST_DIR}/LibFormTest.cpp)
target_link_libraries(form_tests PRIVATE common_form)

add_window_test(dialog_tests ${CMAKE_CURRENT_LIST_DIR}/DialogsTest.cpp)
target_link_libraries(dialog_tests PRIVATE common_form)

# How both windows start: it runs the two window programs of the build.
add_window_test(window_start_tests ${CMAKE_CURRENT_LIST_DIR}/WindowStartTest.cpp)
target_link_libraries(window_start_tests PRIVATE common_form)
target_compile_definitions(window_start_tests PRIVATE
    QUELLAR_WINDOW="$<TARGET_FILE:quellar>" TAVRINE_WINDOW="$<TARGET_FILE:tavrine>")
add_dependencies(window_start_tests quellar tavrine)
# Qt's own widgets are to speak Japanese whatever the system's locale says.
set_tests_properties(window_start_tests PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;TMPDIR=${CMAKE_CURRENT_BINARY_DIR};LC_ALL=C;LANG=C")
