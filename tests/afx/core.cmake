# The class library's core: routing and the update pass, menus and context menus, keys, views and
# panes, documents and their files, the recent-file list and the command line, on real widgets
# (offscreen).
pellomarch_add_resources(afx_core_test_res ${CMAKE_CURRENT_LIST_DIR}/sample/Sample.rc
  INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/sample)
pellomarch_add_test(afx_core_tests
  ${CMAKE_CURRENT_LIST_DIR}/core_document_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core_menu_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core_object_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core_routing_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core_support.cpp)
target_include_directories(afx_core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(afx_core_tests PRIVATE afx_core_test_res pellomarch_afx pellomarch_afx_internals pellomarch_test_widgets
                      Qt6::Widgets Qt6::Test Qt6::PrintSupport)

# The sample program: one run in a real window under Xvfb, looked at in a screenshot.
add_executable(afx_core_sample ${CMAKE_CURRENT_LIST_DIR}/sample/SampleApp.cpp)
target_include_directories(afx_core_sample PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sample)
target_link_libraries(afx_core_sample PRIVATE afx_core_test_res pellomarch_afx_main)
