pellomarch_add_test(crash_test ${CMAKE_CURRENT_LIST_DIR}/crash_test.cpp)
target_link_libraries(crash_test PRIVATE pellomarch_machine pellomarch_test_support GTest::gtest_main)
target_compile_definitions(crash_test PRIVATE PELLOMARCH_REGISTRY_SAMPLE_DIR="${CMAKE_BINARY_DIR}/registry-sample")
