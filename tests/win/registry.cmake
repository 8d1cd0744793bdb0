pellomarch_add_test(registry_api_test ${CMAKE_CURRENT_LIST_DIR}/registry_api_test.cpp)
target_include_directories(registry_api_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/machine)
target_link_libraries(registry_api_test PRIVATE pellomarch_win pellomarch_machine GTest::gtest_main)

pellomarch_add_test(registry_hive_test ${CMAKE_CURRENT_LIST_DIR}/registry_hive_test.cpp)
target_include_directories(registry_hive_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/machine)
target_link_libraries(registry_hive_test PRIVATE pellomarch_win pellomarch_machine pellomarch_test_hives GTest::gtest_main)
pellomarch_add_test(registry_user_test ${CMAKE_CURRENT_LIST_DIR}/registry_user_test.cpp)
target_include_directories(registry_user_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/machine)
target_link_libraries(registry_user_test PRIVATE pellomarch_win pellomarch_machine GTest::gtest_main)

pellomarch_add_test(registry_server_test ${CMAKE_CURRENT_LIST_DIR}/registry_server_test.cpp)
target_include_directories(registry_server_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/machine)
target_link_libraries(registry_server_test PRIVATE pellomarch_win pellomarch_machine GTest::gtest_main)
