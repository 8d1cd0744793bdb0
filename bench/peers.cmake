# Wine's own reg tool on a prefix against processes of ours doing the same through our registry.
add_executable(peers_bench ${CMAKE_CURRENT_LIST_DIR}/peers_bench.cpp)
target_link_libraries(peers_bench PRIVATE pellomarch_win pellomarch_bench_support benchmark::benchmark)
