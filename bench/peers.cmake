# A real prefix with its Wine server running: Wine's own reg tool against the shipped command line
# and the window's Add, on the same server.
add_executable(peers_bench ${CMAKE_CURRENT_LIST_DIR}/peers_bench.cpp)
# pellomarch_res is an object library: its module registers from an object file.
target_link_libraries(peers_bench PRIVATE pellomarch_bench_list_window pellomarch_bench_support pellomarch_res
                      pellomarch_test_widgets Qt6::Test benchmark::benchmark)
target_compile_definitions(peers_bench PRIVATE PELLOMARCH_CLI="$<TARGET_FILE:pellomarch-cli>")
add_dependencies(peers_bench pellomarch-cli)
