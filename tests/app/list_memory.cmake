include(${CMAKE_CURRENT_LIST_DIR}/testframe.cmake)
if(TARGET pellomarch_app_testframe)
  pellomarch_add_test(app_list_memory_tests ${CMAKE_CURRENT_LIST_DIR}/list_memory_test.cpp)
  target_link_libraries(app_list_memory_tests PRIVATE pellomarch_app_testframe pellomarch_test_failing_new)
  if(TARGET pellomarch_res)
    target_link_libraries(app_list_memory_tests PRIVATE pellomarch_res) # an object library: linked where it is used
  endif()
endif()
