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

# The kill loop of StartUp files moved across file systems, with the offline Windows on an NTFS
# image through ntfs-3g, as root only.
pellomarch_add_tool_test(startup.moves_on_ntfs NEEDS mkntfs ntfs-3g losetup unshare mount
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/../on_ntfs.sh $<TARGET_FILE:startup_test> "MovesAcrossFileSystems.*" other)
set_tests_properties(startup.moves_on_ntfs PROPERTIES TIMEOUT 300)

# Disable and enable through a running Wine server, killed at random points of the Wine process
# that makes each change.
pellomarch_add_test(server_kill_test ${CMAKE_CURRENT_LIST_DIR}/server_kill_test.cpp)
target_link_libraries(server_kill_test PRIVATE pellomarch_machine pellomarch_test_support GTest::gtest_main)
target_compile_definitions(server_kill_test PRIVATE PELLOMARCH_CLI="$<TARGET_FILE:pellomarch-cli>")
add_dependencies(server_kill_test pellomarch-cli)
