# The Machine menu in a real window: a Bottles bottle made by wineboot chosen by its name, an offline
# Windows opened by its folder, the machine chosen last taken by the next start and the command line.
pellomarch_add_tool_test(e2e.machines NEEDS Xvfb xdotool import wine wineboot wineserver sha256sum
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/machines.sh $<TARGET_FILE:pellomarch> $<TARGET_FILE:pellomarch-cli>
          $<TARGET_FILE:windows_fixture> ${CMAKE_CURRENT_BINARY_DIR}/machines)
set_tests_properties(e2e.machines PROPERTIES TIMEOUT 300 RESOURCE_LOCK real_window)
