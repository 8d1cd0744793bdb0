pellomarch_add_test(registry_api_test ${CMAKE_CURRENT_LIST_DIR}/registry_api_test.cpp)
target_include_directories(registry_api_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(registry_api_test PRIVATE pellomarch_win pellomarch_machine GTest::gtest_main)

pellomarch_add_test(registry_hive_test ${CMAKE_CURRENT_LIST_DIR}/registry_hive_test.cpp)
target_include_directories(registry_hive_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(registry_hive_test PRIVATE pellomarch_win pellomarch_machine pellomarch_test_hives GTest::gtest_main)
pellomarch_add_test(registry_user_test ${CMAKE_CURRENT_LIST_DIR}/registry_user_test.cpp)
target_include_directories(registry_user_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(registry_user_test PRIVATE pellomarch_win pellomarch_machine GTest::gtest_main)
pellomarch_add_test(registry_conformance_test ${CMAKE_CURRENT_LIST_DIR}/registry_conformance_test.cpp)
target_include_directories(registry_conformance_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(registry_conformance_test PRIVATE pellomarch_win pellomarch_machine GTest::gtest_main)


pellomarch_add_test(registry_server_test ${CMAKE_CURRENT_LIST_DIR}/registry_server_test.cpp)
target_include_directories(registry_server_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(registry_server_test PRIVATE pellomarch_win pellomarch_machine pellomarch_test_support GTest::gtest_main)

pellomarch_add_test(registry_volatile_test ${CMAKE_CURRENT_LIST_DIR}/registry_volatile_test.cpp)
target_include_directories(registry_volatile_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(registry_volatile_test PRIVATE pellomarch_win pellomarch_machine GTest::gtest_main)
add_executable(registry_probe ${CMAKE_CURRENT_LIST_DIR}/registry_probe.cpp)
target_link_libraries(registry_probe PRIVATE pellomarch_win)
add_dependencies(registry_volatile_test registry_probe)
target_compile_definitions(registry_volatile_test PRIVATE PELLOMARCH_REGISTRY_PROBE="$<TARGET_FILE:registry_probe>")

# fdatasync and rename wrapped, so the test sees the journal flushed before the file is replaced.
pellomarch_add_test(registry_journal_test ${CMAKE_CURRENT_LIST_DIR}/registry_journal_test.cpp)
target_link_libraries(registry_journal_test PRIVATE pellomarch_win pellomarch_machine GTest::gtest_main)
target_link_options(registry_journal_test PRIVATE -Wl,--wrap=fdatasync -Wl,--wrap=rename)
