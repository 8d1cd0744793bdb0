# An offline Windows installation's 100 MB SOFTWARE hive: the shipped command line's list of it
# against hivexget, and one Add against a durable copy of the hive.
add_executable(hive_bench ${CMAKE_CURRENT_LIST_DIR}/hive_bench.cpp)
find_package(PkgConfig REQUIRED)
pkg_check_modules(HIVEX REQUIRED IMPORTED_TARGET hivex)
target_link_libraries(hive_bench PRIVATE pellomarch_win pellomarch_bench_support benchmark::benchmark PkgConfig::HIVEX)
target_compile_definitions(hive_bench PRIVATE
  PELLOMARCH_CLI="$<TARGET_FILE:pellomarch-cli>"
  PELLOMARCH_BENCH_DIR="${CMAKE_CURRENT_BINARY_DIR}"
  PELLOMARCH_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(hive_bench pellomarch-cli)
