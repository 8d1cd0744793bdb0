# The program list's listings against the raw registry and folder loops.
if(TARGET pellomarch_core)
  add_executable(bench_list ${CMAKE_CURRENT_LIST_DIR}/list_bench.cpp)
  target_link_libraries(bench_list PRIVATE pellomarch_core pellomarch_machine Qt6::Widgets benchmark::benchmark)
  if(TARGET pellomarch_res)
    target_link_libraries(bench_list PRIVATE pellomarch_res)
  endif()
endif()
