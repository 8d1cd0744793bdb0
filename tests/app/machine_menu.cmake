# The Machine menu of the real start-up in-process: the machines of a user of the test's own, and
# the window shown anew on the one chosen.
pellomarch_add_test(app_machine_menu_test
  ${CMAKE_SOURCE_DIR}/app/Pellomarch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/machine_menu_test.cpp)
target_link_libraries(app_machine_menu_test PRIVATE pellomarch_core pellomarch_res pellomarch_afx_internals
                      pellomarch_test_widgets pellomarch_test_hives pellomarch_test_support pellomarch_machine Qt6::Widgets Qt6::Test)
target_compile_definitions(app_machine_menu_test PRIVATE
  PELLOMARCH_MANUAL="${CMAKE_SOURCE_DIR}/app/help/pellomarch-help.html")
