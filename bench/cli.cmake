# pellomarch-cli as a whole process on copies of a real wineboot prefix: listings against reading
# or scanning the registry files, changes of many entries against a durable copy of the file.
add_executable(plain_scan ${CMAKE_CURRENT_LIST_DIR}/plain_scan.cpp)
add_executable(cli_bench ${CMAKE_CURRENT_LIST_DIR}/cli_bench.cpp)
target_link_libraries(cli_bench PRIVATE pellomarch_bench_support benchmark::benchmark)
target_compile_definitions(cli_bench PRIVATE PELLOMARCH_CLI="$<TARGET_FILE:pellomarch-cli>"
                           PELLOMARCH_PLAIN_SCAN="$<TARGET_FILE:plain_scan>")
add_dependencies(cli_bench pellomarch-cli plain_scan)
