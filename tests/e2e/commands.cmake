# Add and Remove in the program's real window under an Xvfb of the test's own, driven with xdotool.
find_program(XVFB Xvfb)
find_program(XDOTOOL xdotool)
find_program(IMPORT import)
if(TARGET pellomarch AND XVFB AND XDOTOOL AND IMPORT)
  add_test(NAME e2e.commands
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/commands.sh $<TARGET_FILE:pellomarch> ${CMAKE_CURRENT_BINARY_DIR}/commands.png)
  set_tests_properties(e2e.commands PROPERTIES TIMEOUT 180)
endif()
