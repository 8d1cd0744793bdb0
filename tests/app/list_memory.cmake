pellomarch_add_test(app_list_memory_tests ${CMAKE_CURRENT_LIST_DIR}/list_memory_test.cpp)
# pellomarch_res is an object library: its module registers from an object file of each test.
target_link_libraries(app_list_memory_tests PRIVATE pellomarch_app_testframe pellomarch_test_failing_new pellomarch_res)
