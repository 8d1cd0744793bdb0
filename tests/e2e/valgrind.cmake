# The program under memcheck in a real X window. Valgrind cannot run a sanitizer build, where the
# test reports itself skipped.
if(PELLOMARCH_SANITIZE)
  add_test(NAME e2e.valgrind COMMAND sh -c "echo 'SKIPPED: valgrind cannot run a sanitizer build'; exit 77")
  set_tests_properties(e2e.valgrind PROPERTIES SKIP_RETURN_CODE 77)
else()
  pellomarch_add_tool_test(e2e.valgrind NEEDS Xvfb xdotool import valgrind python3
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/valgrind.sh $<TARGET_FILE:pellomarch> ${CMAKE_CURRENT_BINARY_DIR}/valgrind)
  set_tests_properties(e2e.valgrind PROPERTIES TIMEOUT 600 RESOURCE_LOCK real_window)
endif()
