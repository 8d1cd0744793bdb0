pellomarch_add_test(registry_wine_test ${CMAKE_CURRENT_LIST_DIR}/registry_wine_test.cpp)
target_include_directories(registry_wine_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/machine)
target_link_libraries(registry_wine_test PRIVATE pellomarch_win GTest::gtest_main)
