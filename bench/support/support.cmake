# What the benchmarks share: the tests' support (a booted Wine prefix among it), folders of files and
# the durable-copy baseline; a window holding one program list, and the plain Qt window over a
# vector of rows it is measured against.
if(NOT TARGET pellomarch_test_support)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/support ${CMAKE_BINARY_DIR}/bench/test-support)
endif()
add_library(pellomarch_bench_support STATIC ${CMAKE_CURRENT_LIST_DIR}/Files.cpp ${CMAKE_CURRENT_LIST_DIR}/Process.cpp)
target_include_directories(pellomarch_bench_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(pellomarch_bench_support PUBLIC pellomarch_test_support benchmark::benchmark)

add_library(pellomarch_bench_list_window STATIC ${CMAKE_CURRENT_LIST_DIR}/ListWindow.cpp)
target_include_directories(pellomarch_bench_list_window PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(pellomarch_bench_list_window PUBLIC pellomarch_core pellomarch_machine Qt6::Widgets)

add_library(pellomarch_bench_qt_rows STATIC ${CMAKE_CURRENT_LIST_DIR}/QtRowsWindow.cpp)
target_include_directories(pellomarch_bench_qt_rows PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(pellomarch_bench_qt_rows PUBLIC Qt6::Widgets)
