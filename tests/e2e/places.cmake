# Every place of a Wine prefix made by wineboot, through the program's real window from the keyboard,
# with Wine's registry tool, a plain wineboot and the command line as the peers that read the
# effect; a program of the test's own reads the clipboard.
find_package(Qt6 REQUIRED COMPONENTS Gui)
add_executable(clipboard_text ${CMAKE_CURRENT_LIST_DIR}/clipboard_text.cpp)
target_link_libraries(clipboard_text PRIVATE Qt6::Gui)
pellomarch_add_tool_test(e2e.places NEEDS Xvfb xdotool import wine wineboot wineserver
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/places.sh $<TARGET_FILE:pellomarch> $<TARGET_FILE:pellomarch-cli>
          $<TARGET_FILE:clipboard_text> ${CMAKE_CURRENT_BINARY_DIR}/places.png)
set_tests_properties(e2e.places PROPERTIES TIMEOUT 600 RESOURCE_LOCK real_window)
