pellomarch_add_test(machine_path_test
  ${CMAKE_CURRENT_LIST_DIR}/PathMappingTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JunctionsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowsNameTest.cpp)
target_link_libraries(machine_path_test PRIVATE pellomarch_machine GTest::gtest_main)
