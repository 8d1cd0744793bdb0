pellomarch_add_test(concurrency_test ${CMAKE_CURRENT_LIST_DIR}/concurrency_test.cpp)
target_link_libraries(concurrency_test PRIVATE pellomarch_win GTest::gtest_main)
