include_guard(GLOBAL)
# What the benchmarks share: a booted Wine prefix, folders of files and the durable-copy baseline;
# and, where the program's code is built, a window holding one program list.
add_library(pellomarch_bench_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/WinePrefix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Files.cpp)
target_include_directories(pellomarch_bench_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})

if(TARGET pellomarch_core)
  add_library(pellomarch_bench_list_window STATIC ${CMAKE_CURRENT_LIST_DIR}/ListWindow.cpp)
  target_include_directories(pellomarch_bench_list_window PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(pellomarch_bench_list_window PUBLIC pellomarch_core pellomarch_machine Qt6::Widgets)
endif()
