# The real program started as a user or a client would, its registration read back from the
# machine's registry.
pellomarch_add_test(app_start_test ${CMAKE_CURRENT_LIST_DIR}/app_start_test.cpp)
target_link_libraries(app_start_test PRIVATE pellomarch_win pellomarch_machine pellomarch_test_support Qt6::Core GTest::gtest_main)
target_compile_definitions(app_start_test PRIVATE PELLOMARCH_EXE="$<TARGET_FILE:pellomarch>")
add_dependencies(app_start_test pellomarch)
