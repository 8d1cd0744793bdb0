pellomarch_add_test(shelllink_test ${CMAKE_CURRENT_LIST_DIR}/shelllink_test.cpp)
target_include_directories(shelllink_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(shelllink_test PRIVATE pellomarch_win pellomarch_machine GTest::gtest_main)
