# Add (Registry) and Remove of one row on a real Wine system.reg against copying the file durably.
add_executable(bench_commands ${CMAKE_CURRENT_LIST_DIR}/commands_bench.cpp)
# pellomarch_res is an object library: its module registers from an object file.
target_link_libraries(bench_commands PRIVATE pellomarch_bench_list_window pellomarch_bench_support pellomarch_res
                      pellomarch_test_widgets Qt6::Test benchmark::benchmark)
