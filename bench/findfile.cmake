include(${CMAKE_CURRENT_LIST_DIR}/support/support.cmake)
add_executable(findfile_bench ${CMAKE_CURRENT_LIST_DIR}/findfile_bench.cpp)
target_link_libraries(findfile_bench PRIVATE pellomarch_win pellomarch_bench_support benchmark::benchmark)
