# Add (Registry) and Remove of one row on a real Wine system.reg against copying the file durably.
include(${CMAKE_CURRENT_LIST_DIR}/support/support.cmake)
find_package(Qt6 QUIET COMPONENTS Test)
if(TARGET pellomarch_bench_list_window AND TARGET Qt6::Test)
  add_executable(bench_commands ${CMAKE_CURRENT_LIST_DIR}/commands_bench.cpp)
  target_link_libraries(bench_commands PRIVATE pellomarch_bench_list_window pellomarch_bench_support Qt6::Test
                        benchmark::benchmark)
  if(TARGET pellomarch_res)
    target_link_libraries(bench_commands PRIVATE pellomarch_res) # its module registers from an object file
  endif()
endif()
