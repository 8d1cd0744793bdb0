# The program on machines it cannot use as they are, under an Xvfb of the test's own.
find_program(XVFB Xvfb)
find_program(XDOTOOL xdotool)
find_program(IMPORT import)
find_program(CONVERT convert)
find_program(COMPARE compare)
if(TARGET pellomarch AND XVFB AND XDOTOOL AND IMPORT AND CONVERT AND COMPARE)
  add_test(NAME e2e.badinput
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/badinput.sh $<TARGET_FILE:pellomarch> ${CMAKE_CURRENT_BINARY_DIR}/badinput)
  set_tests_properties(e2e.badinput PROPERTIES TIMEOUT 300)
endif()
