# The program in a real X window under an Xvfb of the test's own, driven with xdotool.
find_program(XVFB Xvfb)
find_program(XDOTOOL xdotool)
find_program(IMPORT import)
find_program(CONVERT convert)
if(TARGET pellomarch AND XVFB AND XDOTOOL AND IMPORT AND CONVERT)
  add_test(NAME e2e.main_window
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/main_window.sh $<TARGET_FILE:pellomarch> ${CMAKE_CURRENT_BINARY_DIR}/main_window.png)
  set_tests_properties(e2e.main_window PROPERTIES TIMEOUT 120)
endif()
