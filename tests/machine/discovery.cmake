pellomarch_add_test(discovery_test ${CMAKE_CURRENT_LIST_DIR}/discovery_test.cpp)
target_link_libraries(discovery_test PRIVATE pellomarch_machine GTest::gtest_main)
