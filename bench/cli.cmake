# pellomarch-cli as a whole process on real wineboot prefixes: one prefix against reading its
# registry files, and fifty at once against fifty runs of one.
add_executable(cli_bench ${CMAKE_CURRENT_LIST_DIR}/cli_bench.cpp)
target_link_libraries(cli_bench PRIVATE pellomarch_bench_support benchmark::benchmark)
target_compile_definitions(cli_bench PRIVATE PELLOMARCH_CLI="$<TARGET_FILE:pellomarch-cli>")
add_dependencies(cli_bench pellomarch-cli)
