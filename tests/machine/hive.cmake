pellomarch_add_test(hive_test ${CMAKE_CURRENT_LIST_DIR}/hive_test.cpp ${CMAKE_CURRENT_LIST_DIR}/windows_installation_test.cpp)
target_link_libraries(hive_test PRIVATE pellomarch_machine pellomarch_test_hives GTest::gtest_main)

pellomarch_add_test(hive_crash_test ${CMAKE_CURRENT_LIST_DIR}/hive_crash_test.cpp)
target_link_libraries(hive_crash_test PRIVATE pellomarch_machine pellomarch_test_hives pellomarch_test_support GTest::gtest_main)

# The tests of concurrent writers on an NTFS image through ntfs-3g, as root only.
pellomarch_add_tool_test(hive.on_ntfs NEEDS mkntfs ntfs-3g losetup unshare mount
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/on_ntfs.sh $<TARGET_FILE:hive_test>
  "HiveTest.Writers*:HiveTest.AWriterOfAnotherUser*:HiveTest.TheNextWriter*:HiveTest.AHiveAnotherProcess*" tmpdir)
set_tests_properties(hive.on_ntfs PROPERTIES TIMEOUT 180)
