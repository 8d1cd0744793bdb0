# The controls, boxes and dialogs, driven through their real Qt widgets on the offscreen platform.
pellomarch_add_test(afx_controls_widget_tests
  ${CMAKE_CURRENT_LIST_DIR}/controls_accessibility_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls_boxes_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls_clipboard_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls_contextmenu_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls_dialog_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls_filedialog_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls_images_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls_list_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls_tree_test.cpp)
target_include_directories(afx_controls_widget_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(afx_controls_widget_tests PRIVATE PELLOMARCH_RES_DIR="${CMAKE_SOURCE_DIR}/res")
target_link_libraries(afx_controls_widget_tests PRIVATE pellomarch_afx pellomarch_afx_internals pellomarch_resdata pellomarch_machine
                      pellomarch_test_widgets Qt6::Widgets Qt6::Test)
