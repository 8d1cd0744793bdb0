pellomarch_add_test(app_tree_tests ${CMAKE_CURRENT_LIST_DIR}/tree_test.cpp)
# pellomarch_res is an object library: its module registers from an object file of each test.
target_link_libraries(app_tree_tests PRIVATE pellomarch_app_testframe pellomarch_res pellomarch_test_hives)
