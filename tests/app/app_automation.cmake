# The document that a client's request makes, examined in-process.
pellomarch_add_test(app_automation_test
  ${CMAKE_SOURCE_DIR}/app/Pellomarch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_automation_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_main.cpp)
target_link_libraries(app_automation_test PRIVATE pellomarch_core pellomarch_res Qt6::Widgets Qt6::Test)
