# The program in a real X window on an offline Windows installation made by the test, its hive read
# back by hivexregedit.
add_executable(windows_fixture ${CMAKE_CURRENT_LIST_DIR}/windows_fixture.cpp)
target_link_libraries(windows_fixture PRIVATE pellomarch_test_hives)
pellomarch_add_tool_test(e2e.offline NEEDS Xvfb xdotool import convert hivexregedit iconv
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/offline.sh $<TARGET_FILE:pellomarch> $<TARGET_FILE:windows_fixture>
          ${CMAKE_CURRENT_BINARY_DIR}/offline.png)
set_tests_properties(e2e.offline PROPERTIES TIMEOUT 180 RESOURCE_LOCK real_window)
