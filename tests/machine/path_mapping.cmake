pellomarch_add_test(machine_path_test
  ${CMAKE_CURRENT_LIST_DIR}/path_mapping_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/existing_files_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/junctions_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windows_name_test.cpp)
target_link_libraries(machine_path_test PRIVATE pellomarch_machine GTest::gtest_main)
