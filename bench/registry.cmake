# The registry functions on a real Wine system.reg against reading and copying that file.
add_executable(registry_bench ${CMAKE_CURRENT_LIST_DIR}/registry_bench.cpp)
target_include_directories(registry_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(registry_bench PRIVATE pellomarch_win pellomarch_machine pellomarch_bench_support benchmark::benchmark)
target_compile_definitions(registry_bench PRIVATE PELLOMARCH_REGISTRY_SAMPLE_DIR="${CMAKE_BINARY_DIR}/registry-sample")
