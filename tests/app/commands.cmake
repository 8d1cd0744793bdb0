# The Add and Remove commands through the real panes, their dialog and their boxes.
include(${CMAKE_CURRENT_LIST_DIR}/testframe.cmake)
if(TARGET pellomarch_app_testframe)
  pellomarch_add_test(app_commands_tests ${CMAKE_CURRENT_LIST_DIR}/commands_test.cpp)
  target_link_libraries(app_commands_tests PRIVATE pellomarch_app_testframe)
  if(TARGET pellomarch_res)
    target_link_libraries(app_commands_tests PRIVATE pellomarch_res) # its module registers from an object file
  endif()
endif()
