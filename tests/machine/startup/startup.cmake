# The startup set below both front ends: its places, rules, operations and journal records.
pellomarch_add_test(startup_test
  ${CMAKE_CURRENT_LIST_DIR}/command_target_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/disabled_store_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hostile_journal_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/moves_across_file_systems_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/places_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup_set_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/undo_test.cpp)
target_link_libraries(startup_test PRIVATE pellomarch_machine pellomarch_test_support pellomarch_test_hives GTest::gtest_main)
