# The program list's listings against the floors of reading the registry file and against a plain Qt
# list over a vector of the same rows.
add_executable(bench_list ${CMAKE_CURRENT_LIST_DIR}/list_bench.cpp)
target_link_libraries(bench_list PRIVATE pellomarch_bench_list_window pellomarch_bench_support pellomarch_bench_qt_rows pellomarch_res
                      benchmark::benchmark)
