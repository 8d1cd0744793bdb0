# Automation over a real session bus (dbus-run-session), with gdbus as a second client.
add_executable(automation_test ${CMAKE_CURRENT_LIST_DIR}/automation_test.cpp)
target_link_libraries(automation_test PRIVATE pellomarch_win Qt6::DBus GTest::gtest)
target_compile_definitions(automation_test PRIVATE PELLOMARCH_EXE="$<TARGET_FILE:pellomarch>" GDBUS="gdbus")
add_dependencies(automation_test pellomarch)
pellomarch_add_tool_test(e2e.automation NEEDS dbus-run-session gdbus
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/with-session-bus.sh $<TARGET_FILE:automation_test>)
set_tests_properties(e2e.automation PROPERTIES TIMEOUT 300)
