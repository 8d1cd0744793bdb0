# Replaces the global allocation functions so that a test can make one allocation fail.
pellomarch_add_test(afx_controls_memory_tests ${CMAKE_CURRENT_LIST_DIR}/controls_memory_test.cpp)
target_link_libraries(afx_controls_memory_tests PRIVATE pellomarch_afx pellomarch_test_failing_new Qt6::Widgets GTest::gtest_main)
