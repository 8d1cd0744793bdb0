# Time from exec to the first frame that shows the Run key's rows, on a real Wine prefix: the
# program against a plain Qt 6 program showing the same rows, built alike, both under one Xvfb of
# the benchmark's own.
find_program(XVFB Xvfb REQUIRED)
add_executable(startup_baseline ${CMAKE_CURRENT_LIST_DIR}/startup_baseline.cpp)
target_link_libraries(startup_baseline PRIVATE pellomarch_bench_qt_rows)

add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
target_link_libraries(startup_bench PRIVATE pellomarch_bench_support benchmark::benchmark)
target_compile_definitions(startup_bench PRIVATE
  PELLOMARCH_EXE="$<TARGET_FILE:pellomarch>" BASELINE_EXE="$<TARGET_FILE:startup_baseline>" XVFB="${XVFB}")
add_dependencies(startup_bench pellomarch startup_baseline)
