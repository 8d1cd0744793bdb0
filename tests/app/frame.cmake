# The real start-up in-process: theApp of app/Pellomarch.cpp, its frame and panes, headless.
pellomarch_add_test(app_frame_test
  ${CMAKE_SOURCE_DIR}/app/Pellomarch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_test.cpp)
target_link_libraries(app_frame_test PRIVATE pellomarch_core pellomarch_res pellomarch_afx_internals pellomarch_test_widgets
                      Qt6::Widgets Qt6::Test)
target_compile_definitions(app_frame_test PRIVATE
  PELLOMARCH_MANUAL="${CMAKE_SOURCE_DIR}/app/help/pellomarch-help.html")

# Start-up where OLE cannot be initialised: a process of its own, as the failure ends the start.
pellomarch_add_test(app_olefail_test
  ${CMAKE_SOURCE_DIR}/app/Pellomarch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_olefail_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_main.cpp)
target_link_libraries(app_olefail_test PRIVATE pellomarch_core pellomarch_res pellomarch_machine pellomarch_test_widgets
                      Qt6::Widgets Qt6::Test)
