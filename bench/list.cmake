# The program list's listings against the raw registry and folder loops.
add_executable(bench_list ${CMAKE_CURRENT_LIST_DIR}/list_bench.cpp)
target_link_libraries(bench_list PRIVATE pellomarch_bench_list_window pellomarch_bench_support pellomarch_res
                      benchmark::benchmark)
