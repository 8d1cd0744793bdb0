# Add and Remove in the program's real window under an Xvfb of the test's own, driven with xdotool.
pellomarch_add_tool_test(e2e.commands NEEDS Xvfb xdotool import
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/commands.sh $<TARGET_FILE:pellomarch> ${CMAKE_CURRENT_BINARY_DIR}/commands.png)
set_tests_properties(e2e.commands PROPERTIES TIMEOUT 180 RESOURCE_LOCK real_window)
