# The program on machines it cannot use as they are, under an Xvfb of the test's own.
pellomarch_add_tool_test(e2e.badinput NEEDS Xvfb xdotool import convert compare
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/badinput.sh $<TARGET_FILE:pellomarch> ${CMAKE_CURRENT_BINARY_DIR}/badinput)
set_tests_properties(e2e.badinput PROPERTIES TIMEOUT 300 RESOURCE_LOCK real_window)
