# The program list's listings against the raw registry and folder loops.
include(${CMAKE_CURRENT_LIST_DIR}/support/support.cmake)
if(TARGET pellomarch_bench_list_window)
  add_executable(bench_list ${CMAKE_CURRENT_LIST_DIR}/list_bench.cpp)
  target_link_libraries(bench_list PRIVATE pellomarch_bench_list_window pellomarch_bench_support benchmark::benchmark)
  if(TARGET pellomarch_res)
    target_link_libraries(bench_list PRIVATE pellomarch_res)
  endif()
endif()
