# The program in a real X window under an Xvfb of the test's own, driven with xdotool.
pellomarch_add_tool_test(e2e.main_window NEEDS Xvfb xdotool import convert
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/main_window.sh $<TARGET_FILE:pellomarch> ${CMAKE_CURRENT_BINARY_DIR}/main_window.png)
set_tests_properties(e2e.main_window PROPERTIES TIMEOUT 120 RESOURCE_LOCK real_window)
