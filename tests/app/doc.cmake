if(TARGET pellomarch_app_testframe)
  pellomarch_add_test(app_doc_tests ${CMAKE_CURRENT_LIST_DIR}/doc_test.cpp)
  target_link_libraries(app_doc_tests PRIVATE pellomarch_app_testframe)
endif()
