pellomarch_add_test(hive_test ${CMAKE_CURRENT_LIST_DIR}/hive_test.cpp ${CMAKE_CURRENT_LIST_DIR}/windows_installation_test.cpp)
target_link_libraries(hive_test PRIVATE pellomarch_machine pellomarch_test_hives GTest::gtest_main)
