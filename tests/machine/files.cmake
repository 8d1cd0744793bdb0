pellomarch_add_test(host_file_test ${CMAKE_CURRENT_LIST_DIR}/host_file_test.cpp)
target_link_libraries(host_file_test PRIVATE pellomarch_machine GTest::gtest_main)

pellomarch_add_test(utf_test ${CMAKE_CURRENT_LIST_DIR}/utf_test.cpp)
target_link_libraries(utf_test PRIVATE pellomarch_machine GTest::gtest_main)

# fsync and rename wrapped, so the test sees the order of the calls.
pellomarch_add_test(file_replace_test ${CMAKE_CURRENT_LIST_DIR}/file_replace_test.cpp)
target_link_libraries(file_replace_test PRIVATE pellomarch_machine GTest::gtest_main)
target_link_options(file_replace_test PRIVATE -Wl,--wrap=fsync -Wl,--wrap=rename)

pellomarch_add_test(shelllink_file_test ${CMAKE_CURRENT_LIST_DIR}/shelllink_file_test.cpp)
target_link_libraries(shelllink_file_test PRIVATE pellomarch_machine GTest::gtest_main)

pellomarch_add_test(change_records_test ${CMAKE_CURRENT_LIST_DIR}/change_records_test.cpp)
target_link_libraries(change_records_test PRIVATE pellomarch_machine GTest::gtest_main)
