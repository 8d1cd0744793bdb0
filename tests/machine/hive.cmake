pellomarch_add_test(hive_test ${CMAKE_CURRENT_LIST_DIR}/hive_test.cpp ${CMAKE_CURRENT_LIST_DIR}/windows_installation_test.cpp)
target_link_libraries(hive_test PRIVATE pellomarch_machine pellomarch_test_hives GTest::gtest_main)

pellomarch_add_test(hive_crash_test ${CMAKE_CURRENT_LIST_DIR}/hive_crash_test.cpp)
target_link_libraries(hive_crash_test PRIVATE pellomarch_machine pellomarch_test_hives GTest::gtest_main)
