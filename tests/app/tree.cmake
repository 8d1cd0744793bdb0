if(TARGET pellomarch_app_testframe)
  pellomarch_add_test(app_tree_tests ${CMAKE_CURRENT_LIST_DIR}/tree_test.cpp)
  target_link_libraries(app_tree_tests PRIVATE pellomarch_app_testframe)
endif()
