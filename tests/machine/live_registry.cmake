pellomarch_add_test(regedit_text_test ${CMAKE_CURRENT_LIST_DIR}/regedit_text_test.cpp)
target_link_libraries(regedit_text_test PRIVATE pellomarch_machine GTest::gtest_main)

# Against a real Wine server.
pellomarch_add_test(live_registry_test ${CMAKE_CURRENT_LIST_DIR}/live_registry_test.cpp)
target_link_libraries(live_registry_test PRIVATE pellomarch_machine pellomarch_test_support GTest::gtest_main)
if(TARGET pellomarch_registry_helper)
  target_compile_definitions(live_registry_test PRIVATE PELLOMARCH_REGISTRY_HELPER_BUILT)
endif()

# Every registry source through one face, the running server's against a real Wine server.
pellomarch_add_test(registry_source_test ${CMAKE_CURRENT_LIST_DIR}/registry_source_test.cpp)
target_link_libraries(registry_source_test PRIVATE pellomarch_machine pellomarch_test_support pellomarch_test_hives
                      GTest::gtest_main)

pellomarch_add_test(few_keys_reading_test ${CMAKE_CURRENT_LIST_DIR}/few_keys_reading_test.cpp)
target_link_libraries(few_keys_reading_test PRIVATE pellomarch_machine pellomarch_test_support GTest::gtest_main)

# A prefix's Wine server wherever its /tmp is: under a TMPDIR of its own, in a sandbox (a mount
# namespace of its own), and the processes that hold it.
pellomarch_add_test(wine_server_test ${CMAKE_CURRENT_LIST_DIR}/wine_server_test.cpp)
target_link_libraries(wine_server_test PRIVATE pellomarch_machine pellomarch_test_support GTest::gtest_main)
