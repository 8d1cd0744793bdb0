pellomarch_add_test(win_file_api_test ${CMAKE_CURRENT_LIST_DIR}/file_api_test.cpp)
target_include_directories(win_file_api_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../support)
target_link_libraries(win_file_api_test PRIVATE pellomarch_win pellomarch_machine GTest::gtest_main)

pellomarch_add_test(win_string_api_test ${CMAKE_CURRENT_LIST_DIR}/string_api_test.cpp)
target_link_libraries(win_string_api_test PRIVATE pellomarch_win GTest::gtest_main)

pellomarch_add_test(win_file_faults_test ${CMAKE_CURRENT_LIST_DIR}/file_faults_test.cpp)
target_include_directories(win_file_faults_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../support)
target_link_libraries(win_file_faults_test PRIVATE pellomarch_win pellomarch_machine GTest::gtest_main)

pellomarch_add_test(win_file_share_test ${CMAKE_CURRENT_LIST_DIR}/file_share_test.cpp)
target_include_directories(win_file_share_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../support)
target_link_libraries(win_file_share_test PRIVATE pellomarch_win pellomarch_machine GTest::gtest_main)

pellomarch_add_test(win_profile_test ${CMAKE_CURRENT_LIST_DIR}/profile_test.cpp)
target_include_directories(win_profile_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../support)
target_link_libraries(win_profile_test PRIVATE pellomarch_win pellomarch_machine pellomarch_test_hives GTest::gtest_main)

pellomarch_add_test(win_global_memory_test ${CMAKE_CURRENT_LIST_DIR}/global_memory_test.cpp)
target_link_libraries(win_global_memory_test PRIVATE pellomarch_win GTest::gtest_main)
