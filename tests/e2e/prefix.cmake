# The program's real window on a Wine prefix made by wineboot and on an offline Windows, which it
# leaves as they were; on a WINEPREFIX that names no prefix; and on its own machine.
pellomarch_add_tool_test(e2e.prefix NEEDS Xvfb xdotool import wine wineboot wineserver sha256sum
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/prefix.sh $<TARGET_FILE:pellomarch> $<TARGET_FILE:windows_fixture>)
set_tests_properties(e2e.prefix PROPERTIES TIMEOUT 300 RESOURCE_LOCK real_window)
