# The Add and Remove commands through the real panes, their dialog and their boxes.
pellomarch_add_test(app_commands_tests ${CMAKE_CURRENT_LIST_DIR}/commands_test.cpp)
# pellomarch_res is an object library: its module registers from an object file of each test.
target_link_libraries(app_commands_tests PRIVATE pellomarch_app_testframe pellomarch_res)
# rename wrapped, so that a test can make the registry file's replacement fail.
target_link_options(app_commands_tests PRIVATE -Wl,--wrap=rename)
