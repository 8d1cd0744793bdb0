# The resource compiler: a sample script that uses every statement, compiled at build time by
# pellorc and read back through afx::res, and the compiler's library driven in-process.
pellomarch_add_resources(tools_rc_sample_res data/AllStatements.rc INCLUDE_DIRS data/include)
pellomarch_add_test(tools_rc_module_test rc_module_test.cpp)
target_link_libraries(tools_rc_module_test PRIVATE tools_rc_sample_res pellomarch_resdata GTest::gtest_main)

pellomarch_add_test(tools_rc_compiler_test rc_compiler_test.cpp)
target_link_libraries(tools_rc_compiler_test PRIVATE pellorc_lib GTest::gtest_main)
add_dependencies(tools_rc_compiler_test pellorc)
target_compile_definitions(tools_rc_compiler_test PRIVATE
  PELLORC_PATH="$<TARGET_FILE:pellorc>"
  AFX_INCLUDE_DIR="${PELLOMARCH_PLATFORM_DIR}/afx"
  PELLOMARCH_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
