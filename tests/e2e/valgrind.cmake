# The program under memcheck in a real X window. Valgrind cannot run a sanitizer build.
find_program(XVFB Xvfb)
find_program(XDOTOOL xdotool)
find_program(IMPORT import)
find_program(VALGRIND valgrind)
find_package(Python3 COMPONENTS Interpreter)
if(TARGET pellomarch AND NOT PELLOMARCH_SANITIZE AND XVFB AND XDOTOOL AND IMPORT AND VALGRIND AND Python3_FOUND)
  add_test(NAME e2e.valgrind
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/valgrind.sh $<TARGET_FILE:pellomarch> ${CMAKE_CURRENT_BINARY_DIR}/valgrind)
  set_tests_properties(e2e.valgrind PROPERTIES TIMEOUT 600)
endif()
